// Skip boot notices: the boot-state text, the start-menu bracket with its per-thread
// answer of the flag query, the notice overrides' calls, and null objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "game/boot/boot_notices.h"
#include "game/guest_data.h"
#include "runtime/guest_tables.h"
#include "tests/game/game_fixture.h"

using namespace tnrx::game;
using namespace tnrx::game_fixture;

namespace {

constexpr uint32_t kMenu = kObjects;          // start-menu object
constexpr uint32_t kX = kObjects + 0x1000;    // flag object X
constexpr uint32_t kY = kObjects + 0x2000;    // flag object Y (byte at + 0x27F931)
constexpr uint32_t kW = kObjects + 0x300000;  // notice state object

TEST(BootStates, TextGivesTheSet) {
    struct Case {
        const char* text;
        std::set<uint32_t> states;
    };
    const Case cases[] = {
        {nullptr, {0, 1}},
        {"", {0, 1}},
        {"2,,5", {0, 2}},
        {"2,5", {2, 5}},
        {"2 5", {2, 5}},
        {"2,5,", {2, 5}},
        {"3", {3}},
        {"-1", {0xFFFFFFFF}},
        {"none", {0}},
        {" 7;8", {7, 8}},
        {"99999999999", {0xFFFFFFFF}},
        {"-2", {0xFFFFFFFE}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_boot_states(c.text), c.states) << (c.text ? c.text : "(unset)");
}

struct BootNotices : testing::Test {
    GuestWorld world;
    void SetUp() override {
        reset();
        unsetenv("TNRX_BOOT_STATES");
        put_word(world.mem, 0x10312BB0, kX);
        put_word(world.mem, 0x101D6D08, kY);
        put_word(world.mem, kX + 0x6C, 0x1);
        put_word(world.mem, kX + 0x11C, 0x40);
        put_byte(world.mem, kY + 0x27F931, 0);
    }
    void run_menu(uint32_t state) {
        put_word(world.mem, kMenu + 0x2A0, state);
        world.ctx.r[3] = kMenu;
        guest_027695a0(&world.ctx, world.mem);
    }
};

TEST_F(BootNotices, StartMenuIsBracketedInABootState) {
    install_boot_notice_skip(true);
    struct Seen {
        uint32_t w6c, w11c, y, same_thread, other_thread;
    };
    std::vector<Seen> seen;
    program(0x020E28A0, [](GuestContext* c, uint8_t*) { c->r[3] = 0x55; });
    program(0x027695A0, [&](GuestContext*, uint8_t* m) {
        Seen s{word(m, kX + 0x6C), word(m, kX + 0x11C), byte(m, kY + 0x27F931), 0, 0};
        put_word(m, kX + 0x6C, 0x999);  // the game changes the word itself
        GuestContext query{};
        guest_020e28a0(&query, m);
        s.same_thread = query.r[3];
        std::thread([&] {
            GuestContext other{};
            guest_020e28a0(&other, m);
            s.other_thread = other.r[3];
        }).join();
        seen.push_back(s);
    });
    testing::internal::CaptureStdout();
    run_menu(1);
    EXPECT_EQ(word(world.mem, kX + 0x6C), 0x1u);  // exactly the earlier value
    run_menu(1);
    put_word(world.mem, kX + 0x6C, 0x1);
    run_menu(7);  // not a boot state: the body runs unbracketed
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "boot prompts: start menu state 1\n"
              "boot prompts: start menu state 1 confirmed\n"
              "boot prompts: start menu state 7\n");
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].w6c, 0x21u);
        EXPECT_EQ(seen[i].w11c, 0x60u);
        EXPECT_EQ(seen[i].y, 1u);
        EXPECT_EQ(seen[i].same_thread, 1u);  // answered without the game's function
        EXPECT_EQ(seen[i].other_thread, 0x55u);
    }
    EXPECT_EQ(seen[2].w6c, 0x1u);
    EXPECT_EQ(seen[2].y, 0u);
    EXPECT_EQ(seen[2].same_thread, 0x55u);
    EXPECT_EQ(word(world.mem, kX + 0x11C), 0x40u);
    EXPECT_EQ(byte(world.mem, kY + 0x27F931), 0u);
    EXPECT_EQ(calls(0x020E28A0), 4);  // once per other thread, twice on the unbracketed call
    EXPECT_EQ(start_menu_object(), kMenu);
    GuestContext after{};
    guest_020e28a0(&after, world.mem);
    EXPECT_EQ(after.r[3], 0x55u);
}

TEST_F(BootNotices, NullFlagObjectsLeaveOutTheirPart) {
    install_boot_notice_skip(true);
    put_word(world.mem, 0x10312BB0, 0);
    put_word(world.mem, 0x101D6D08, 0);
    testing::internal::CaptureStdout();
    run_menu(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls(0x027695A0), 1);
}

TEST_F(BootNotices, OptionOffRunsEveryBodyAndStillLogs) {
    install_boot_notice_skip(false);
    testing::internal::CaptureStdout();
    run_menu(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "boot prompts: start menu state 0\n");
    EXPECT_EQ(start_menu_object(), kMenu);
    const GuestFn trampolines[] = {guest_020e28a0, guest_02019c0c, guest_02019ad4, guest_02019b70,
                                   guest_02019ca8, guest_02019d30, guest_02019e38, guest_0201a020};
    for (GuestFn fn : trampolines) fn(&world.ctx, world.mem);
    for (uint32_t a : {0x027695A0u, 0x020E28A0u, 0x02019C0Cu, 0x02019AD4u, 0x02019B70u, 0x02019CA8u,
                       0x02019D30u, 0x02019E38u, 0x0201A020u})
        EXPECT_EQ(calls(a), 1) << std::hex << a;
    EXPECT_EQ(calls(0x02119CE0) + calls(0x02143064), 0);
}

TEST_F(BootNotices, NoticeOverridesCallTheFollowUps) {
    install_boot_notice_skip(true);
    put_word(world.mem, 0x101FDB9C, 0x11112222);
    put_word(world.mem, 0x10314578, 0x33334444);
    std::vector<std::vector<uint32_t>> follow_up;
    program(0x02119CE0, [&](GuestContext* c, uint8_t*) {
        follow_up.push_back({0x02119CE0, c->r[3], c->r[4], c->r[5]});
    });
    program(0x02143064, [&](GuestContext* c, uint8_t*) { follow_up.push_back({0x02143064, c->r[3]}); });
    struct Case {
        GuestFn fn;
        std::vector<std::vector<uint32_t>> calls;
    };
    const Case cases[] = {
        {guest_02019c0c, {{0x02119CE0, 0x11112222, 29, 1}, {0x02143064, 0x33334444}}},
        {guest_02019ad4, {{0x02119CE0, 0x11112222, 29, 0}, {0x02143064, 0x33334444}}},
        {guest_02019b70, {{0x02119CE0, 0x11112222, 29, 0}, {0x02143064, 0x33334444}}},
        {guest_02019ca8, {{0x02143064, 0x33334444}}},
        {guest_02019d30, {{0x02143064, 0x33334444}}},
    };
    for (const Case& c : cases) {
        follow_up.clear();
        world.ctx.r[3] = 0x77;
        c.fn(&world.ctx, world.mem);
        EXPECT_EQ(follow_up, c.calls);
        EXPECT_EQ(world.ctx.r[3], 0u);
    }
    for (uint32_t a : {0x02019C0Cu, 0x02019AD4u, 0x02019B70u, 0x02019CA8u, 0x02019D30u})
        EXPECT_EQ(calls(a), 0);
}

TEST_F(BootNotices, ClearOverridesClearTheNoticeStateAndSkipANullObject) {
    install_boot_notice_skip(true);
    for (GuestFn fn : {guest_02019e38, guest_0201a020}) {
        put_word(world.mem, 0x10314980, kW);
        put_byte(world.mem, kW + 0x52, 9);
        put_word(world.mem, kW + 0x2FC, 9);
        world.ctx.r[3] = 5;
        fn(&world.ctx, world.mem);
        EXPECT_EQ(byte(world.mem, kW + 0x52), 0u);
        EXPECT_EQ(word(world.mem, kW + 0x2FC), 0u);
        EXPECT_EQ(world.ctx.r[3], 0u);
        // No object: page 0 is not committed, so a write there would fault.
        for (uint32_t none : {0u, 0xFFFFFFCCu}) {
            put_word(world.mem, 0x10314980, none);
            world.ctx.r[3] = 5;
            fn(&world.ctx, world.mem);
            EXPECT_EQ(world.ctx.r[3], 0u);
        }
    }
    EXPECT_EQ(calls(0x02019E38) + calls(0x0201A020), 0);
}

TEST_F(BootNotices, BootStatesComeFromTheEnvironment) {
    setenv("TNRX_BOOT_STATES", "2,,5", 1);
    install_boot_notice_skip(true);
    unsetenv("TNRX_BOOT_STATES");
    uint32_t bracketed = 0;
    program(0x027695A0, [&](GuestContext*, uint8_t* m) { bracketed += byte(m, kY + 0x27F931); });
    testing::internal::CaptureStdout();
    for (uint32_t state : {0u, 1u, 2u, 5u}) run_menu(state);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bracketed, 2u);  // 0 and 2
}

}  // namespace
