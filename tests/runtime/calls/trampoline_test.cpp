// Hook trampolines over the fixture's hookable function 0x020000D0 (body: r3 += 1).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "runtime/calls/guest_calls.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/fixture_translation.h"
#include "tests/runtime/calls/call_test_support.h"

using namespace tnrx;

using namespace tnrx::fixture;
using namespace tnrx::calls_test;

// This program links with -Wl,--wrap=_ZN4tnrx9hook_slotEj: the trampolines' lookups come here.
namespace {
// Atomic because the concurrent test enters the trampoline from eight threads.
std::atomic<int> slot_lookups{0};
}

extern "C" std::atomic<GuestFn>* __real__ZN4tnrx9hook_slotEj(uint32_t guest_address);
// The linker redirects references to the mangled name of tnrx::hook_slot(unsigned int) here, and
// the __real_ name reaches the real function. extern "C" keeps these spellings exact; changing the
// function's name or parameter type changes the mangled name, and the link option and both
// declarations must follow.
extern "C" std::atomic<GuestFn>* __wrap__ZN4tnrx9hook_slotEj(uint32_t guest_address) {
    if (guest_address == kHookable) ++slot_lookups;
    return __real__ZN4tnrx9hook_slotEj(guest_address);
}

namespace {

uint32_t override_saw_lr = 0;
int override_calls = 0;

void set_r3_0x77(GuestContext* ctx, uint8_t*) {
    ++override_calls;
    override_saw_lr = ctx->lr;
    ctx->r[3] = 0x77;
}

// Each test runs alone in a process: a trampoline looks its slot up once per process and
// keeps it in its own static, which the translated code binds to.
TEST(HookTrampoline, WithoutAnOverrideRunsTheBody) {
    if (!alone_in_process()) return;
    GuestContext ctx{};
    ctx.r[3] = 5;
    guest_020000d0(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 6u);
    // The body is also callable on its own, past the hook: the trampoline took r3 from 5 to 6, and
    // this takes it to 7.
    guest_020000d0_body(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 7u);
}

TEST(HookTrampoline, UsesAnOverrideSetAfterItsFirstCallFromTheNextCall) {
    if (!alone_in_process()) return;
    GuestContext ctx{};
    ctx.r[3] = 5;
    guest_020000d0(&ctx, nullptr);
    ASSERT_EQ(ctx.r[3], 6u);
    set_hook(kHookable, set_r3_0x77);
    guest_020000d0(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 0x77u);
    // A null override brings the body back, which adds 1 to the 0x77 left in r3 and gives 0x78.
    set_hook(kHookable, nullptr);
    guest_020000d0(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 0x78u);
    // The trampoline keeps the slot's address, not the function found in it. That is how one
    // lookup serves three calls and each call still sees the current override.
    EXPECT_EQ(slot_lookups.load(), 1);
}

TEST(HookTrampoline, AnOverrideThatCallsTheBodyDoesNotRecurse) {
    if (!alone_in_process()) return;
    set_hook(kHookable, [](GuestContext* ctx, uint8_t* mem) {
        ++override_calls;
        // Calling guest_020000d0 here would lead straight back into this override; the body does
        // not consult the slot. The result is (5 + 1) * 10 = 60.
        guest_020000d0_body(ctx, mem);
        ctx->r[3] *= 10;
    });
    GuestContext ctx{};
    ctx.r[3] = 5;
    guest_020000d0(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 60u);
    EXPECT_EQ(override_calls, 1);
}

TEST(HookTrampoline, EveryWayInReachesTheOverrideWithTheCallersLr) {
    if (!alone_in_process()) return;
    set_hook(kHookable, set_r3_0x77);
    GuestContext ctx{};
    ctx.lr = 0x02111110;
    // call_guest does not touch lr, so the override sees the value set above.
    call_guest(&ctx, nullptr, kHookable);  // through guest_function_table
    EXPECT_EQ(ctx.r[3], 0x77u);
    EXPECT_EQ(override_saw_lr, 0x02111110u);

    // Cleared before each further way in, so that the 0x77 must come from the new call.
    ctx.r[3] = 0;
    call_guest(&ctx, nullptr, kCallHookable);  // a recompiled bl
    EXPECT_EQ(ctx.r[3], 0x77u);
    // The bl at 0x020000E0 links to the instruction after it, and the trampoline passes that lr on
    // unchanged.
    EXPECT_EQ(override_saw_lr, 0x020000E4u);

    ctx.r[3] = 0;
    ctx.r[12] = kHookable;
    call_guest(&ctx, nullptr, kCallCtr);  // a recompiled bctrl
    EXPECT_EQ(ctx.r[3], 0x77u);
    EXPECT_EQ(override_saw_lr, 0x02000108u);
    EXPECT_EQ(override_calls, 3);
}

TEST(HookTrampoline, ConcurrentFirstCallsMakeOneSlotLookup) {
    if (!alone_in_process()) return;
    std::atomic<int> right{0};
    run_together(8, [&](unsigned i) {
        GuestContext ctx{};
        // Each thread starts from a different r3, so i + 1 shows that the body ran exactly once on
        // that thread's own context.
        ctx.r[3] = i;
        guest_020000d0(&ctx, nullptr);
        if (ctx.r[3] == i + 1) ++right;
    });
    EXPECT_EQ(right.load(), 8);
    EXPECT_EQ(slot_lookups.load(), 1);
}

TEST(HookTrampoline, AnAbsentHookableFunctionRunsItsOverrideOrEndsAsNotRecompiled) {
    if (!alone_in_process()) return;
    GuestContext ctx{};
    // The exit happens in a child process, so this one can go on to set the override and call the
    // same function again.
    EXPECT_EXIT(guest_02000300(&ctx, nullptr), testing::ExitedWithCode(2),
                testing::StrEq(not_recompiled_line("02000300")));
    set_hook(kAbsentHookable, set_r3_0x77);
    guest_02000300(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 0x77u);
}

TEST(HookTrampoline, ReachesTheOverrideByATailCall) {
    if (!alone_in_process()) return;
    if (!tail_calls_checkable()) GTEST_SKIP() << "tail calls are not jumps under ThreadSanitizer";
    set_hook(kHookable, record_frame);
    const uintptr_t direct = frame_reached_through(record_frame);
    // Equal frames mean that the trampoline jumps to the override and adds no host frame of its
    // own.
    EXPECT_EQ(frame_reached_through(guest_020000d0), direct);
}

}  // namespace
