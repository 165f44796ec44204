// call_guest over the fixture translation: the three sources in their order, the
// not-recompiled exit, last_call_target, and constant host stack for tail chains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "runtime/calls/guest_calls.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/fixture_tables.h"
#include "tests/fixtures/fixture_translation.h"
#include "tests/runtime/calls/call_test_support.h"

using namespace tnrx;

using namespace tnrx::fixture;
using namespace tnrx::calls_test;

namespace {

// kSetR3 is 0x02000000 and kLast is 0x02000200, the two ends of the fixture's range, so a bounds
// check off by one entry at either end would show up here as the not-recompiled exit. lr, ctr and
// r1 get distinct non-zero values, so that a dispatch that clobbers one of them cannot pass by
// chance.
TEST(CallGuest, FirstAndLastRecordsCallTheirFunctionsAndLeaveTheRestOfTheContext) {
    GuestContext ctx{};
    ctx.lr = 0x02345678;
    ctx.ctr = 0x0BADF00D;
    ctx.r[1] = 0x600FFFE0;
    call_guest(&ctx, nullptr, kSetR3);
    EXPECT_EQ(ctx.r[3], 0x100u);
    call_guest(&ctx, nullptr, kLast);
    EXPECT_EQ(ctx.r[3], 0x200u);
    EXPECT_EQ(ctx.lr, 0x02345678u);
    EXPECT_EQ(ctx.ctr, 0x0BADF00Du);
    EXPECT_EQ(ctx.r[1], 0x600FFFE0u);
}

// One address that must not resolve. what becomes the test's name suffix, and digits is the
// address as the exit line prints it: eight upper-case hex digits with leading zeros.
struct Unresolved {
    const char* what;
    uint32_t address;
    const char* digits;
};

class CallGuestUnresolved : public testing::TestWithParam<Unresolved> {};

TEST_P(CallGuestUnresolved, EndsWithTheNotRecompiledLineAndCode2) {
    // Thunks made by earlier tests in this process would otherwise make 0xC1000000, the first
    // thunk address, resolve.
    guest_thunk_table.renew();  // no thunk made yet
    GuestContext ctx{};
    // The call runs in the death test's child process, so its exit does not end this one. StrEq
    // requires stderr to hold that one line and nothing else.
    EXPECT_EXIT(call_guest(&ctx, nullptr, GetParam().address), testing::ExitedWithCode(2),
                testing::StrEq(not_recompiled_line(GetParam().digits)));
}

// Each address misses in a different way: one word outside the range at either end, in range but
// off a word boundary, on a word boundary with no record, and near the import and thunk addresses.
// For example, 0xC0006059 is one byte past the entry of coreinit.DCFlushRange.
INSTANTIATE_TEST_SUITE_P(Addresses, CallGuestUnresolved,
                         testing::Values(Unresolved{"high", kLast + 4, "02000204"},
                                         Unresolved{"unaligned_in_range", kSetR3 + 2, "02000002"},
                                         Unresolved{"inside_a_function", kSetR3 + 4, "02000004"},
                                         Unresolved{"below_low", kSetR3 - 4, "01FFFFFC"},
                                         Unresolved{"zero", 0, "00000000"},
                                         Unresolved{"between_import_entries", 0xC0006059, "C0006059"},
                                         Unresolved{"past_the_last_import", 0xC000CBD0, "C000CBD0"},
                                         Unresolved{"thunk_never_made", 0xC1000000, "C1000000"}),
                         [](const testing::TestParamInfo<Unresolved>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique within the suite.
                             return std::string(info.param.what);
                         });

uint32_t handled_import = 0;

void dc_flush_range(GuestContext* ctx, uint8_t*) {
    handled_import = 0xC0006058;
    ctx->r[3] = 1;
}
void acp_get_network_time(GuestContext* ctx, uint8_t*) {
    handled_import = 0xC000CBC8;
    ctx->r[3] = 2;
}

TEST(CallGuest, ImportAddressesCallTheirStubs) {
    // The calls below use literal addresses, so the test stops here if the import table no longer
    // places these names there.
    ASSERT_EQ(import_address_of("coreinit.DCFlushRange"), 0xC0006058u);
    ASSERT_EQ(import_address_of("nn_acp.ACPGetNetworkTime"), 0xC000CBC8u);
    // Registration has to come before the first call through a stub, because a stub looks its
    // handler up once and keeps the result.
    register_hle("coreinit.DCFlushRange", dc_flush_range);
    register_hle("nn_acp.ACPGetNetworkTime", acp_get_network_time);
    GuestContext ctx{};
    call_guest(&ctx, nullptr, 0xC0006058);
    EXPECT_EQ(handled_import, 0xC0006058u);
    EXPECT_EQ(ctx.r[3], 1u);
    call_guest(&ctx, nullptr, 0xC000CBC8);
    EXPECT_EQ(handled_import, 0xC000CBC8u);
    EXPECT_EQ(ctx.r[3], 2u);
}

TEST(CallGuest, AnAbsentFunctionEndsAsNotRecompiledWhenReached) {
    GuestContext ctx{};
    // Called directly rather than through call_guest, so the exit comes from the absent function's
    // own definition and not from a failed table lookup.
    EXPECT_EXIT(guest_02000310(&ctx, nullptr), testing::ExitedWithCode(2),
                testing::StrEq(not_recompiled_line("02000310")));
}

void native_function(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0xC1; }

TEST(CallGuest, TheFirstThunkCallsItsNativeFunction) {
    // Restarts thunk numbering, so the address asserted below holds whichever tests ran earlier in
    // this process.
    guest_thunk_table.renew();
    const uint32_t thunk = make_guest_thunk(native_function);
    ASSERT_EQ(thunk, 0xC1000000u);
    GuestContext ctx{};
    call_guest(&ctx, nullptr, thunk);
    EXPECT_EQ(ctx.r[3], 0xC1u);
    EXPECT_EQ(last_call_target(), 0xC1000000u);
}

TEST(CallGuest, LastCallTargetIsPerThread) {
    GuestContext ctx{};
    call_guest(&ctx, nullptr, kSetR3);
    EXPECT_EQ(last_call_target(), kSetR3);
    // Both start at 1, which neither check expects, so the 0 and kLast below must have been
    // written by the thread.
    uint32_t before = 1, after = 1;
    std::thread other([&] {
        before = last_call_target();
        GuestContext own{};
        call_guest(&own, nullptr, kLast);
        after = last_call_target();
    });
    other.join();
    // A thread that has not called anything through call_guest yet reads 0, even though the main
    // thread already has a target.
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(after, kLast);
    EXPECT_EQ(last_call_target(), kSetR3);
}

TEST(CallGuest, IsReentrant) {
    // A native function entered from guest code that enters guest code again.
    static uint32_t inner_r3 = 0;
    // The lambda must convert to a plain function pointer and so cannot capture, which is why the
    // result leaves through a static.
    const uint32_t thunk = make_guest_thunk([](GuestContext* ctx, uint8_t* mem) {
        // The nested call works on a copy, so the r3 it sets does not reach the outer caller's
        // context.
        GuestContext copy = *ctx;
        call_guest(&copy, mem, kLast);
        inner_r3 = copy.r[3];
    });
    GuestContext ctx{};
    ctx.r[12] = thunk;
    call_guest(&ctx, nullptr, kCallCtr);
    EXPECT_EQ(inner_r3, 0x200u);
    // The nested call was the last to record a target, and returning from it does not put the
    // outer target back.
    EXPECT_EQ(last_call_target(), kLast);
}

// The countdown function ends each step with bctr to itself through call_guest, and the
// last one with bctr to the thunk in r4. If call_guest or the bctr were not jumps, the
// chain would use host stack per step and record_frame would sit lower (or overflow).
TEST(CallGuest, AMillionChainedIndirectTailTransfersKeepTheHostStack) {
    if (!tail_calls_checkable()) GTEST_SKIP() << "tail calls are not jumps under ThreadSanitizer";
    const uint32_t end = make_guest_thunk(record_frame);
    // Both runs go through this one lambda, so they start from the same host depth and their
    // recorded frames can be compared.
    auto run = [&](uint32_t steps) {
        GuestContext ctx{};
        ctx.r[3] = steps;
        ctx.r[4] = end;
        recorded_frame = 0;
        call_guest(&ctx, nullptr, kCountdown);
        EXPECT_EQ(ctx.r[3], 0u);
        // ctr still holds the target of the final bctr, which shows that the chain ended in the
        // thunk.
        EXPECT_EQ(ctx.ctr, end);
        return recorded_frame;
    };
    const uintptr_t one_step = run(1);
    const uintptr_t million = run(1000000);
    // Zero means record_frame never ran; without this check two zeros would satisfy the comparison
    // below.
    ASSERT_NE(one_step, 0u);
    EXPECT_EQ(million, one_step);
}

TEST(CallGuest, ReachesItsTargetByATailCall) {
    if (!tail_calls_checkable()) GTEST_SKIP() << "tail calls are not jumps under ThreadSanitizer";
    // Static because the lambda below has to be a captureless GuestFn and still needs the thunk's
    // address.
    static uint32_t target = 0;
    target = make_guest_thunk(record_frame);
    // The frame of a direct call is the baseline. The second frame can equal it only if the
    // lambda, call_guest and the thunk dispatch leave no host frame of their own beneath
    // record_frame.
    const uintptr_t direct = frame_reached_through(record_frame);
    const uintptr_t through =
        frame_reached_through([](GuestContext* ctx, uint8_t* mem) { call_guest(ctx, mem, target); });
    EXPECT_EQ(through, direct);
}

}  // namespace
