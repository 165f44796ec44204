/*
 * Calls guest_main_thread directly, once for each way an entry can end here: a plain return, a
 * thrown GuestExit, exit_guest_thread and a std::runtime_error. run_entry makes a native function
 * reachable as guest code, captures both output streams and copies the run flags into an Outcome.
 * The tests then compare that text and exit code with what the ending should give.
 */
#include "app/startup/guest_main_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "os/thread/guest_exit.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/fixture_translation.h"

using namespace tnrx;

using namespace tnrx::app;

namespace {

void returns(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0x1234; }
void calls_exit(GuestContext*, uint8_t*) { throw tnrx::os::GuestExit{5}; }
void exits_thread(GuestContext*, uint8_t*) { tnrx::os::exit_guest_thread(9); }
void runs_out(GuestContext*, uint8_t*) { throw std::runtime_error("HLE guest object area exhausted"); }

struct Outcome {
    std::string out, err;
    int32_t code;
    bool entry_called, finished;
};

// Runs the guest main thread's body on an entry that calls `native` through a thunk.
Outcome run_entry(GuestFn native) {
    static GuestMemory memory;
    GuestRunFlags flags;
    GuestContext ctx{};
    // The entry finds the function to call through r12, so the thunk's address must be there
    // before the run starts.
    ctx.r[12] = make_guest_thunk(native);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    guest_main_thread(make_guest_main_links(flags, ctx, memory, tnrx::fixture::kCallCtr));
    Outcome o;
    // Both captures end before an expectation runs, so gtest's own failure text is not swallowed.
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    o.code = flags.exit_code.load();
    o.entry_called = flags.entry_called.load();
    o.finished = flags.finished.load();
    return o;
}

TEST(GuestMainThread, EntryReturningGivesZeroAndPrintsR3) {
    const Outcome o = run_entry(returns);
    EXPECT_EQ(o.out, "calling __rpx_start (02000100)\n__rpx_start returned, r3=00001234\n");
    // r3 holds 0x1234, yet the exit code is 0: the returned value is printed, not used as the
    // code.
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.entry_called);
    EXPECT_TRUE(o.finished);
}

TEST(GuestMainThread, ExitOnTheMainThreadGivesItsCode) {
    const Outcome o = run_entry(calls_exit);
    EXPECT_EQ(o.out, "calling __rpx_start (02000100)\nguest called exit(5)\n");
    EXPECT_EQ(o.code, 5);
    EXPECT_TRUE(o.finished);
}

TEST(GuestMainThread, ThreadExitOnTheMainThreadEndsTheEntryNotTheProcess) {
    const Outcome o = run_entry(exits_thread);
    EXPECT_NE(o.out.find("__rpx_start ended by OSExitThread\n"), std::string::npos);
    EXPECT_NE(o.err.find("OSExitThread(9)"), std::string::npos);
    // The 9 shows up in the stderr line and does not become the exit code.
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.finished);
}

TEST(GuestMainThread, RuntimeErrorIsReportedWithExitCodeTwo) {
    const Outcome o = run_entry(runs_out);
    EXPECT_EQ(o.err, "guest main thread stopped: HLE guest object area exhausted\n");
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(o.finished);
}

}  // namespace
