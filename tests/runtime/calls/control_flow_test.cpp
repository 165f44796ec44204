// Calls, returns, tail transfers, ctr transfers and loops of translated code, over the
// fixture translation, with what lr and ctr hold at each point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/calls/guest_calls.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/fixture_tables.h"
#include "tests/fixtures/fixture_translation.h"

using namespace tnrx;

using namespace tnrx::fixture;

namespace {

// Copies taken while the handler runs, since the tests need lr and ctr as they were at that moment
// and not after the call chain has returned.
uint32_t handler_saw_lr = 0;
uint32_t handler_saw_ctr = 0;

void dc_flush_range(GuestContext* ctx, uint8_t*) {
    handler_saw_lr = ctx->lr;
    handler_saw_ctr = ctx->ctr;
    ctx->r[3] = 0xDC;
}

// lr is plain data to translated code: the return is a host return, so 0xDEADBEEC is never looked
// up as a target and stays in lr afterwards.
TEST(ControlFlow, AFunctionThatWritesLrAndReturnsReturnsToItsHostCaller) {
    GuestContext ctx{};
    ctx.r[3] = 0xDEADBEEC;
    call_guest(&ctx, nullptr, kSetLrReturn);
    EXPECT_EQ(ctx.lr, 0xDEADBEECu);
}

TEST(ControlFlow, AHandlerReachedThroughATailBranchSeesTheLrOfTheCallBeforeIt) {
    register_hle("coreinit.DCFlushRange", dc_flush_range);
    GuestContext ctx{};
    call_guest(&ctx, nullptr, kCallTailToImport);  // bl 0x02000040 at 0x02000050, which does b import
    // The bl at 0x02000050 sets lr to the next instruction, 0x02000054, and the b that follows
    // does not link, so the handler sees that value.
    EXPECT_EQ(handler_saw_lr, 0x02000054u);
    EXPECT_EQ(ctx.r[3], 0xDCu);

    ctx.lr = 0x02999990;  // entered directly: the tail branch leaves lr alone
    call_guest(&ctx, nullptr, kTailToImport);
    EXPECT_EQ(handler_saw_lr, 0x02999990u);
}

uint32_t native_saw_lr = 0;

TEST(ControlFlow, BctrlSetsLrForEveryKindOfTarget) {
    register_hle("coreinit.DCFlushRange", dc_flush_range);
    const uint32_t thunk = make_guest_thunk([](GuestContext* ctx, uint8_t*) {
        native_saw_lr = ctx->lr;
        ctx->r[3] = 0x7F;
    });
    struct Case {
        uint32_t target;
        uint32_t r3;
    };
    // One target from each source: an import, a thunk and a recompiled function. In each case lr
    // must be 0x02000108, the address after the bctrl at 0x02000104.
    for (const Case c : {Case{0xC0006058, 0xDC}, Case{thunk, 0x7F}, Case{kSetR3, 0x100}}) {
        GuestContext ctx{};
        ctx.r[12] = c.target;
        call_guest(&ctx, nullptr, kCallCtr);
        EXPECT_EQ(ctx.r[3], c.r3) << std::hex << c.target;
        EXPECT_EQ(ctx.ctr, c.target);
        EXPECT_EQ(ctx.lr, 0x02000108u);
    }
    // Neither of the later cases writes the import handler's variables, so they still hold what
    // the first case recorded.
    EXPECT_EQ(handler_saw_lr, 0x02000108u);
    EXPECT_EQ(handler_saw_ctr, 0xC0006058u);
    EXPECT_EQ(native_saw_lr, 0x02000108u);
}

TEST(ControlFlow, BctrToAnEntryReturnsToTheCallerOfTheFunctionThatBranched) {
    GuestContext ctx{};
    ctx.lr = 0x02123450;
    ctx.r[3] = 1;  // the countdown's last step: bctr to r4
    ctx.r[4] = kSetR3;
    // The step takes r3 from 1 to 0, so control moves to kSetR3 through ctr. bctr does not link,
    // which is why the caller's lr survives.
    call_guest(&ctx, nullptr, kCountdown);
    EXPECT_EQ(ctx.r[3], 0x100u);
    EXPECT_EQ(ctx.lr, 0x02123450u);
    EXPECT_EQ(ctx.ctr, kSetR3);
}

TEST(ControlFlow, ConditionalTailTransfer) {
    GuestContext ctx{};
    ctx.lr = 0x02123450;
    ctx.r[3] = 0;  // taken: kSetR3 runs and returns to this caller
    call_guest(&ctx, nullptr, kTailIfZero);
    EXPECT_EQ(ctx.r[3], 0x100u);
    // cr[2] is the equal bit of cr0 and cr[1] the greater-than bit: comparing 0 with zero sets the
    // first, comparing 3 with zero the second.
    EXPECT_EQ(ctx.cr[2], 1u);
    ctx.r[3] = 3;  // not taken: the function goes on
    call_guest(&ctx, nullptr, kTailIfZero);
    EXPECT_EQ(ctx.r[3], 0x55u);
    EXPECT_EQ(ctx.cr[1], 1u);
    EXPECT_EQ(ctx.lr, 0x02123450u);
}

// bdnz decrements before it tests, so ctr 1 gives one pass. ctr 0 first wraps to 0xFFFFFFFF and
// gives 2^32 passes; adding one to r3 that many times wraps it round to where it began, hence 7 in
// and 7 out. That case really runs the whole loop.
TEST(ControlFlow, BdnzLoopsRunCtrTimesAndZeroMeansTwoToTheThirtyTwo) {
    struct Case {
        uint32_t ctr;
        uint32_t r3_in;
        uint32_t r3_out;
    };
    for (const Case c : {Case{1, 0, 1}, Case{5, 0, 5}, Case{0, 7, 7}}) {
        GuestContext ctx{};
        ctx.ctr = c.ctr;
        ctx.r[3] = c.r3_in;
        call_guest(&ctx, nullptr, kCountLoop);
        EXPECT_EQ(ctx.r[3], c.r3_out) << "ctr " << c.ctr;
        EXPECT_EQ(ctx.ctr, 0u);
    }
}

TEST(ControlFlow, BdzBranchesWhenTheDecrementReachesZero) {
    GuestContext ctx{};
    ctx.ctr = 2;
    // ctr goes 2 to 1 (no branch), 1 to 0 (branch), then 0 to 0xFFFFFFFF (no branch).
    EXPECT_FALSE(tnrx::ops::bdz(&ctx));
    EXPECT_TRUE(tnrx::ops::bdz(&ctx));
    EXPECT_FALSE(tnrx::ops::bdz(&ctx));  // wrapped to 0xFFFFFFFF
    EXPECT_EQ(ctx.ctr, 0xFFFFFFFFu);
}

}  // namespace
