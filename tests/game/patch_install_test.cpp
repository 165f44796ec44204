// Patch installation and the override conventions: which hooks each installer sets, in
// start-up order; the four override shapes; calls with the whole context saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "game/boot/boot_notices.h"
#include "game/camera/camera_fixes.h"
#include "game/effects/effect_toggles.h"
#include "game/guest_data.h"
#include "game/menu/menu_mouse.h"
#include "game/override_calls.h"
#include "game/play_log/play_log.h"
#include "game/text/text_overrides.h"
#include "game/tweaks/monster_hp.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/game/game_fixture.h"

using namespace tnrx;

using namespace tnrx::game;
using namespace tnrx::game_fixture;

namespace {

bool hooked(uint32_t address) { return hook_slot(address)->load() != nullptr; }

// Compares raw bytes, so every register, float and flag counts, and 0.0 differs from -0.0. Any
// padding counts too, so make one side as a copy of the other.
bool same_context(const GuestContext& a, const GuestContext& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fills the context so that a stray write shows. The general registers are consecutive numbers
// from a start that wraps at 32 bits: seed 3 gives r0 = 0xDAA66D2B and r1 = 0xDAA66D2C. Two seeds
// differ in r, lr and ctr; f, cr and xer_ca are the same for each seed.
GuestContext scrambled(uint32_t seed) {
    GuestContext c{};
    for (int i = 0; i < 32; ++i) {
        c.r[i] = seed * 0x9E3779B9u + i;
        c.f[i] = {i * 1.5, -i * 0.25};
        c.cr[i] = i & 1;
    }
    c.lr = seed + 0x100;
    c.ctr = seed + 0x200;
    c.xer_ca = 1;
    return c;
}

// The hooks are only those this step adds. The installer is a plain function pointer, so the
// lambdas in the table cannot capture anything.
struct Step {
    const char* installer;
    void (*install)();
    std::vector<uint32_t> hooks;
};

TEST(PatchInstall, EachStepSetsItsHooksAndNoOthers) {
    TempFolder tmp;
    const std::string log = (tmp / "play.log").string();
    // Both variables must be set before the steps run: without a log path that opens and a range
    // with two ends, the play log and the text trace install no hooks.
    setenv("TNRX_PLAY_LOG", log.c_str(), 1);
    setenv("TNRX_TRACE_TEXT", "100-200", 1);
    const Step steps[] = {
        {"install_boot_notice_skip",
         [] { install_boot_notice_skip(true); },
         {0x027695A0, 0x020E28A0, 0x02019C0C, 0x02019AD4, 0x02019B70, 0x02019CA8, 0x02019D30, 0x02019E38,
          0x0201A020}},
        {"install_effect_toggles",
         [] { install_effect_toggles(true, true); },
         {0x02A7830C, 0x02A8504C, 0x02A79F90}},
        {"install_swap_wait_skip", [] { install_swap_wait_skip(true); }, {0x02BBFD3C}},
        {"install_camera_fixes", install_camera_fixes, {0x0227FFC0, 0x02286DE8, 0x02286F18, 0x02286890}},
        {"install_position_step_fix", install_position_step_fix, {0x028ABC3C}},
        {"install_forced_word_fix", install_forced_word_fix, {0x028B0F70}},
        {"install_play_log", [] { install_play_log({}); }, {0x0227E138, 0x025F2810, 0x02C0E43C}},
        {"install_text_trace", install_text_trace, {0x02141DE0}},
        {"install_monster_hp", install_monster_hp, {0x0259FB84}},
        {"install_repeat_trigger", [] { install_repeat_trigger({}); }, {0x020ECA2C}},
        {"register_menu_mouse",
         [] { register_menu_mouse({}); },
         {0x020E0CFC, 0x0221A430, 0x0275BD84, 0x020435B4, 0x0261C0FC, 0x0275412C, 0x0268E7DC, 0x0221C614,
          0x02217F10, 0x021F1140, 0x021E3978, 0x021F1B00, 0x021CE834, 0x021E55A8, 0x021EF1A8, 0x021D8C8C,
          0x02863258, 0x026ACF64, 0x022101F4, 0x021D431C, 0x02043308, 0x021D4420, 0x021D2724, 0x021D24BC,
          0x021EFA70, 0x026AD984, 0x021C3DCC, 0x021C4304, 0x020E8DD4, 0x02180870}},
    };
    std::vector<uint32_t> all;
// The function list hands each entry to one of two macros, hookable or called directly. Pasting
// turns 020E28A0 into 0x020E28A0u, and the empty second macro keeps the directly called functions
// out of the list.
#define GAME_ADDRESS(hex) all.push_back(0x##hex##u);
#define GAME_IGNORE(hex)
    TNRX_FOR_EACH_GAME_FUNCTION(GAME_ADDRESS, GAME_IGNORE)
    for (uint32_t address : all) set_hook(address, nullptr);
    std::vector<uint32_t> expected;
    for (const Step& step : steps) {
        step.install();
        expected.insert(expected.end(), step.hooks.begin(), step.hooks.end());
        // The expected set grows with each step: 9 addresses after the first, 12 after the second.
        // Going through the whole list each time catches a hook set too early, one set by the
        // wrong installer and one that a later step removed.
        for (uint32_t address : all) {
            const bool wanted = std::find(expected.begin(), expected.end(), address) != expected.end();
            EXPECT_EQ(hooked(address), wanted) << step.installer << " " << std::hex << address;
        }
    }
    unsetenv("TNRX_PLAY_LOG");
    unsetenv("TNRX_TRACE_TEXT");
}

TEST(PatchInstall, ConditionalInstallersSetNothingWithoutTheirVariables) {
    unsetenv("TNRX_PLAY_LOG");
    unsetenv("TNRX_TRACE_TEXT");
    // Hooks left by an earlier test in the same process would fail the check below.
    for (uint32_t address : {0x0227E138u, 0x025F2810u, 0x02C0E43Cu, 0x02141DE0u}) set_hook(address, nullptr);
    testing::internal::CaptureStdout();
    install_play_log({});
    setenv("TNRX_PLAY_LOG", "", 1);
    install_play_log({});
    // Opening a file does not create its folder, so this path cannot be opened; the installer has
    // to give up without printing or hooking.
    setenv("TNRX_PLAY_LOG", "/nonexistent-folder/play.log", 1);
    install_play_log({});
    setenv("TNRX_TRACE_TEXT", "100", 1);
    install_text_trace();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (uint32_t address : {0x0227E138u, 0x025F2810u, 0x02C0E43Cu, 0x02141DE0u})
        EXPECT_FALSE(hooked(address));
    unsetenv("TNRX_PLAY_LOG");
    unsetenv("TNRX_TRACE_TEXT");
}

// The contract list is in address order (translations name it in their sorted tables),
// each address once: 62 hookable functions and 29 called directly.
TEST(GameFunctionList, AscendingWithEveryFunctionOnce) {
    std::vector<uint32_t> all;
    int hookable = 0, plain = 0;
#define GAME_HOOKABLE_ADDRESS(hex) all.push_back(0x##hex##u), ++hookable;
#define GAME_PLAIN_ADDRESS(hex) all.push_back(0x##hex##u), ++plain;
    TNRX_FOR_EACH_GAME_FUNCTION(GAME_HOOKABLE_ADDRESS, GAME_PLAIN_ADDRESS)
    EXPECT_EQ(hookable, 62);
    EXPECT_EQ(plain, 29);
    // Looks for a neighbour that is greater or equal, so a single pass finds both a wrong order
    // and a duplicate; reaching the end means strictly ascending.
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end(), std::greater_equal<uint32_t>()) == all.end());
}

TEST(PatchInstall, AHookedFunctionBeforeItsInstallerRunsTheBody) {
    GuestWorld world;
    reset();
    guest_02a7830c(&world.ctx, world.mem);  // the bloom gate's trampoline, not yet hooked
    EXPECT_EQ(calls(0x02A7830C), 1);
}

// Gate: the body runs only while the switch is on; a skipped gate leaves every register.
TEST(OverrideShapes, GateSkipsTheBodyAndLeavesTheContext) {
    GuestWorld world;
    reset();
    program(0x02A7830C, [](GuestContext* c, uint8_t*) { c->r[3] = 0x77; });
    // The first switch governs 0x02A7830C, the second the pair 0x02A8504C and 0x02A79F90. Later
    // set_effect_toggles calls change them without installing again.
    install_effect_toggles(false, true);
    GuestContext ctx = scrambled(3);
    const GuestContext before = ctx;
    guest_02a7830c(&ctx, world.mem);
    EXPECT_EQ(calls(0x02A7830C), 0);
    EXPECT_TRUE(same_context(ctx, before));
    set_effect_toggles(true, true);
    guest_02a7830c(&ctx, world.mem);
    EXPECT_EQ(calls(0x02A7830C), 1);
    EXPECT_EQ(ctx.r[3], 0x77u);
    set_effect_toggles(true, false);
    guest_02a8504c(&ctx, world.mem);
    guest_02a79f90(&ctx, world.mem);
    // Counts cannot be negative, so a sum of 0 means that neither body ran.
    EXPECT_EQ(calls(0x02A8504C) + calls(0x02A79F90), 0);
    set_effect_toggles(true, true);
    guest_02a8504c(&ctx, world.mem);
    guest_02a79f90(&ctx, world.mem);
    EXPECT_EQ(calls(0x02A8504C) + calls(0x02A79F90), 2);
}

TEST(OverrideShapes, SwapWaitRunsOnlyWhenNotSkipped) {
    GuestWorld world;
    reset();
    install_swap_wait_skip(false);  // headless: the game's own wait
    guest_02bbfd3c(&world.ctx, world.mem);
    EXPECT_EQ(calls(0x02BBFD3C), 1);
    install_swap_wait_skip(true);
    guest_02bbfd3c(&world.ctx, world.mem);
    // Still 1: the second call was skipped, and installing again with the other value was enough
    // to change that.
    EXPECT_EQ(calls(0x02BBFD3C), 1);
}

// Replace: the ease never runs the body; only r3 changes.
TEST(OverrideShapes, ReplaceSetsOnlyR3) {
    GuestWorld world;
    reset();
    install_camera_fixes();
    GuestContext ctx = scrambled(5);
    ctx.r[3] = kObjects;
    ctx.r[4] = 100;
    ctx.r[5] = 0;
    ctx.r[6] = 1;
    put_single(world.mem, kObjects + 0x8E4, 2.0f);
    // Copied after the inputs are set and before the call, so the comparison covers the whole
    // context and allows a change in r3 alone.
    GuestContext expected = ctx;
    expected.r[3] = 75;
    guest_0227ffc0(&ctx, world.mem);
    EXPECT_EQ(calls(0x0227FFC0), 0);
    EXPECT_TRUE(same_context(ctx, expected));
}

// Bracket: the body sees the changed word once; afterwards the word is exactly as before,
// also when the body wrote it.
TEST(OverrideShapes, BracketPutsBackTheWordItChanged) {
    GuestWorld world;
    reset();
    install_forced_word_fix();
    const uint32_t object = kObjects, r = kObjects + 0x10000;
    put_word(world.mem, object + 0xE30, r);
    put_word(world.mem, r + 0x6BC, 0x12345678);
    uint32_t seen = 0;
    program(0x028B0F70, [&](GuestContext*, uint8_t* m) {
        seen = word(m, r + 0x6BC);
        // A body that overwrites the word shows that the hook puts back the value it saved
        // beforehand, not whatever it finds afterwards.
        put_word(m, r + 0x6BC, 0xDEAD);
    });
    world.ctx.r[3] = object;
    guest_028b0f70(&world.ctx, world.mem);
    EXPECT_EQ(calls(0x028B0F70), 1);
    EXPECT_EQ(seen, 0x10029C08u);
    EXPECT_EQ(word(world.mem, r + 0x6BC), 0x12345678u);
    put_word(world.mem, object + 0xE30, 0);  // no object: the body only
    guest_028b0f70(&world.ctx, world.mem);
    EXPECT_EQ(calls(0x028B0F70), 2);
}

// Wrap: the repeat trigger runs the body once and reacts to its result.
TEST(OverrideShapes, WrapReadsTheBodysResult) {
    GuestWorld world;
    reset();
    int requests = 0;
    install_repeat_trigger([&] { ++requests; });
    uint32_t result = 0;
    program(0x020ECA2C, [&](GuestContext* c, uint8_t*) { c->r[3] = result; });
    // Every result other than 0 makes a request, not just 1, and a repeated 1 counts again: 1, 2,
    // 0xFFFFFFFF and 1 give the 4. The body's r3 must reach the caller unchanged.
    for (uint32_t r : {0u, 1u, 2u, 0xFFFFFFFFu, 1u, 0u}) {
        result = r;
        guest_020eca2c(&world.ctx, world.mem);
        EXPECT_EQ(world.ctx.r[3], r);
    }
    EXPECT_EQ(calls(0x020ECA2C), 6);
    EXPECT_EQ(requests, 4);
}

TEST(OverrideCalls, SavedCallsRestoreEveryRegisterAndGiveTheResult) {
    GuestWorld world;
    reset();
    uint32_t seen_r1 = 0, seen_args[3] = {};
    program(0x020BFC74, [&](GuestContext* c, uint8_t*) {
        seen_r1 = c->r[1];
        for (int i = 0; i < 3; ++i) seen_args[i] = c->r[3 + i];
        const GuestContext junk = scrambled(99);
        *c = junk;
        // Set after the junk is copied in, which would otherwise overwrite it. The caller gets
        // this value, although its own r3 is restored.
        c->r[3] = 0xABCD;
    });
    GuestContext ctx = scrambled(7);
    // The scratch area is worked out from r1, so r1 needs a real stack address in place of the
    // scrambled one.
    ctx.r[1] = kStackTop;
    const GuestContext before = ctx;
    EXPECT_EQ(call_saved(&ctx, world.mem, guest_020bfc74, {scratch_area(&ctx), 3}, true), 0xABCDu);
    EXPECT_TRUE(same_context(ctx, before));
    // With scratch the body runs with r1 lowered by 64. The scratch area at kStackTop - 32 then
    // lies inside that frame, 32 bytes above the body's stack pointer, so the body's own frames
    // below do not reach it.
    EXPECT_EQ(seen_r1, kStackTop - 64);
    EXPECT_EQ(seen_args[0], kStackTop - 32);
    EXPECT_EQ(seen_args[1], 3u);
    // Through call_guest at an address, without scratch.
    EXPECT_EQ(call_saved_at(&ctx, world.mem, 0x020BFC74, {1, 2, 3}), 0xABCDu);
    EXPECT_TRUE(same_context(ctx, before));
    EXPECT_EQ(seen_r1, kStackTop);
    EXPECT_EQ(seen_args[2], 3u);
    EXPECT_EQ(calls(0x020BFC74), 2);
}

}  // namespace
