// Guest threads on host threads: start at the first resume, exit values, joins, the
// calling thread's identity, the dump, replaced records, and the exits that end the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "os/misc/coreinit_misc.h"
#include "os/thread/coreinit_thread.h"
#include "os/time/coreinit_time.h"
#include "os/thread/guest_exit.h"
#include "os/thread/guest_thread.h"
#include "runtime/calls/guest_call.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/calls/import_stubs.h"
#include "runtime/ops/ops_memory.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/os/fixtures_coreinit1/thread_entries.h"

using namespace tnrx;

namespace {

using namespace std::chrono_literals;
using namespace tnrx::test;
using namespace tnrx::fixture;

// Creates guest threads through the coreinit handlers and checks what they return, store, print or
// end. The usual path is create, then resume, which starts the host thread, then join, which
// leaves the exit value at kExitValue; run combines the last two. Entries that wait at kGate stay
// alive until open_gate, which lets a test act on a running thread. Memory and handler
// registration are shared by the process, so SetUp clears the gate and the marker. Tests whose
// guest code ends the process run it in a child.
constexpr uint32_t kThreadA = kScratch + 0x10000;
constexpr uint32_t kThreadB = kScratch + 0x11000;
constexpr uint32_t kThreadC = kScratch + 0x12000;
// The default stack for each created thread. Threads that use it must not run guest code at the
// same time, so tests let one finish or block before starting the next.
constexpr uint32_t kStackTop = kStacks + 0x8000;
constexpr uint32_t kExitValue = kScratch + 0x100;

class GuestThreads : public ::testing::Test {
protected:
    void SetUp() override {
        // Earlier tests of the program leave guest threads waiting for ever, and under
        // ThreadSanitizer the child of a fork with threads may start none: each death test
        // runs in a program started afresh.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        guest_env();
        static bool registered = [] {
            tnrx::os::register_coreinit_misc();
            tnrx::os::register_coreinit_time();
            tnrx::os::register_coreinit_thread();
            return true;
        }();
        (void)registered;
        // A marker left set or a gate left open by another test would falsify the checks that code
        // did not run or that a thread is still waiting.
        put_be32(kMarker, 0);
        put_be32(kGate, 0);
    }

    // Only fills the record; the thread does not run until resume. The stack grows down from
    // stack_top with a size of 0x4000.
    static uint32_t create(uint32_t thread, uint32_t entry, uint32_t argc = 0, uint32_t argv = 0,
                           uint32_t stack_top = kStackTop, int32_t priority = 16) {
        GuestContext ctx{};
        ctx.r[3] = thread;
        ctx.r[4] = entry;
        ctx.r[5] = argc;
        ctx.r[6] = argv;
        ctx.r[7] = stack_top;
        ctx.r[8] = 0x4000;
        ctx.r[9] = uint32_t(priority);
        call_hle("coreinit.OSCreateThread", ctx);
        return ctx.r[3];
    }
    // Returns the suspend count from before the call: 1 for a fresh thread, 0 for one already
    // started or unknown.
    static uint32_t resume(uint32_t thread) {
        GuestContext ctx{};
        ctx.r[3] = thread;
        call_hle("coreinit.OSResumeThread", ctx);
        return ctx.r[3];
    }
    static uint32_t join(uint32_t thread, uint32_t out = kExitValue) {
        GuestContext ctx{};
        ctx.r[3] = thread;
        ctx.r[4] = out;
        // A recognisable return address, which the dump prints as the place the wait was called
        // from.
        ctx.lr = 0x02001234;
        call_hle("coreinit.OSJoinThread", ctx);
        return ctx.r[3];
    }
    // Lets a thread waiting at kGate go on. A guest store: the waiting guest code polls the
    // word with no order between the two, as another guest thread's store would have.
    static void open_gate() { tnrx::ops::store_u32(gmem(), kGate, 1); }
    // Starts the thread and joins it; its exit value.
    static uint32_t run(uint32_t thread) {
        // Needs a thread that was created and not yet resumed, otherwise the first check fails.
        // The value is read only after the join, which writes it.
        EXPECT_EQ(resume(thread), 1u);
        EXPECT_EQ(join(thread), 1u);
        return get_be32(kExitValue);
    }
};

TEST_F(GuestThreads, CreateClearsTheBlockAndTagsIt) {
    // The fill is one word longer than the 0x6A0 bytes of the block, so clearing too much would be
    // seen at offset 0x6A0.
    std::memset(gmem() + kThreadA, 0xAB, 0x6A4);
    EXPECT_EQ(create(kThreadA, kReturnFive), 1u);
    EXPECT_EQ(get_be32(kThreadA), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + kThreadA + 0x320), 4), "tHrD");
    EXPECT_EQ(get_be32(kThreadA + 0x69C), 0u);
    EXPECT_EQ(gmem()[kThreadA + 0x6A0], 0xAB) << "nothing past the block";
}

TEST_F(GuestThreads, ExitValueFromReturnAndFromOSExitThread) {
    create(kThreadA, kReturnFive);
    EXPECT_EQ(run(kThreadA), 5u);

    create(kThreadB, kExitThreadSeven);
    EXPECT_EQ(run(kThreadB), 7u);
    // The marker is still 0 from SetUp, so nothing after the exit call stored to it.
    EXPECT_EQ(get_be32(kMarker), 0u) << "no guest code runs after OSExitThread";
}

TEST_F(GuestThreads, EntryContext) {
    create(kThreadA, kReturnStack, 0, 0, kStacks + 0x8007);  // low bits dropped first
    // The stack top 0x8007 is rounded down to 0x8000, and the entry then starts 32 bytes below
    // that.
    EXPECT_EQ(run(kThreadA), kStacks + 0x8000 - 32);
    create(kThreadB, kReturnArgv, 11, 0x10002000);
    EXPECT_EQ(run(kThreadB), 0x10002000u);
    create(kThreadC, kCurrentThread);
    EXPECT_EQ(run(kThreadC), kThreadC);

    GuestContext ctx{};
    call_hle("coreinit.OSGetCurrentThread", ctx);
    EXPECT_EQ(ctx.r[3], hle_state()->main_thread) << "threads without an OSThread are the main one";
}

TEST_F(GuestThreads, SystemNamesTellGuestThreadsApart) {
    EXPECT_EQ(tnrx::os::guest_thread_system_name(0x10050000), "guest 10050000");
    EXPECT_NE(tnrx::os::guest_thread_system_name(kThreadA), tnrx::os::guest_thread_system_name(kThreadB));
    // Linux limits a thread name to 15 characters plus the terminator. "guest " and eight hex
    // digits make 14, so the address is not cut off.
    EXPECT_LE(tnrx::os::guest_thread_system_name(0xFFFFFFFF).size(), 15u);
}

TEST_F(GuestThreads, ResumeStartsOnceAndJoinRepeats) {
    // The gate keeps the thread alive, so the second and third resume meet a running thread rather
    // than a finished one.
    create(kThreadA, kWaitForGate);
    EXPECT_EQ(resume(kThreadA), 1u);
    EXPECT_EQ(resume(kThreadA), 0u);
    EXPECT_EQ(resume(kThreadA), 0u);
    open_gate();
    EXPECT_EQ(join(kThreadA), 1u);
    EXPECT_EQ(get_be32(kExitValue), 5u);
    put_be32(kExitValue, 0);
    EXPECT_EQ(join(kThreadA), 1u) << "a second join finds the thread finished";
    EXPECT_EQ(get_be32(kExitValue), 5u);
    put_be32(kExitValue, 0xEEEE);
    EXPECT_EQ(join(kThreadA, 0), 1u);
    EXPECT_EQ(get_be32(kExitValue), 0xEEEEu) << "r4 = 0 writes nothing";
}

TEST_F(GuestThreads, UnknownThreadsAnswerZeroWithoutBlocking) {
    EXPECT_EQ(resume(kScratch + 0x50000), 0u);
    // No thread was created at this address. A join that waited for one would hang the test.
    EXPECT_EQ(join(kScratch + 0x50000), 0u);
}

TEST_F(GuestThreads, CancelIsReportedAndIgnored) {
    create(kThreadA, kReturnFive);
    GuestContext ctx{};
    ctx.r[3] = kThreadA;
    testing::internal::CaptureStderr();
    call_hle("coreinit.OSCancelThread", ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[thread] OSCancelThread(10010000) ignored\n");
    // The handler sets no answer, so r3 still holds the argument. The run that follows shows that
    // the thread can still start and finish.
    EXPECT_EQ(ctx.r[3], kThreadA);
    EXPECT_EQ(run(kThreadA), 5u);
}

TEST_F(GuestThreads, RecordReplacedWhileItsThreadRuns) {
    create(kThreadA, kWaitForGate);
    ASSERT_EQ(resume(kThreadA), 1u);
    // Gives the old thread time to start and reach the gate before its block is taken over.
    std::this_thread::sleep_for(20ms);
    // A new record for the same block; the old host thread keeps its own record and
    // must not finish on the new one (which a freed and reused record would allow).
    ASSERT_EQ(create(kThreadA, kReturnArgv, 0, 77), 1u);
    open_gate();
    std::this_thread::sleep_for(50ms);  // the old thread returns 5 meanwhile
    // 77 comes from the argv of the new record; a 5 would mean that the old thread had finished on
    // it.
    EXPECT_EQ(run(kThreadA), 77u) << "the new record starts afresh";
}

TEST_F(GuestThreads, DumpListsEachThreadWithItsWait) {
    hle_state()->trace = true;
    // Without this hook the dump would have no import counts or last import names to show.
    import_trace_hook = [](const char* name) { tnrx::os::note_import_call(name); };
    create(kThreadC, kReturnFive, 0, 0, kStackTop, 20);       // never resumed
    create(kThreadB, kJoinArgc, kThreadC, 0, kStackTop, 17);  // waits for C for ever
    create(kThreadA, kReturnFive);
    // A must finish before B is resumed, because both use the same stack top.
    EXPECT_EQ(run(kThreadA), 5u);
    resume(kThreadB);
    // Leaves B time to enter the join, so that its wait appears in the dump.
    std::this_thread::sleep_for(100ms);

    testing::internal::CaptureStdout();
    tnrx::os::dump_guest_threads();
    const std::string out = testing::internal::GetCapturedStdout();
    // Threads are listed by address, not in the order C, B, A in which they were created. A calls
    // no import and shows 0, while B shows the one join it is blocked in.
    EXPECT_EQ(out,
              "guest threads (3 + main):\n"
              "  70000000 entry 00000000 prio 16 main     \n"
              "  10010000 entry 02000000 prio 16 finished  created f0, 0 imports, last -\n"
              "  10011000 entry 02000070 prio 17 running   created f0, 1 imports, last "
              "coreinit.OSJoinThread waiting in OSJoinThread(10012000) from 02000078 since frame 0\n"
              "  10012000 entry 02000000 prio 20 suspended created f0, 0 imports, last -\n");
}

TEST_F(GuestThreads, MainThreadWaitIsShownOnItsLine) {
    create(kThreadA, kWaitForGate);
    resume(kThreadA);
    // A host thread without an OSThread counts as the main one, so its wait shows on the line of
    // 70000000 while the test itself stays free to take the dump.
    std::thread main_waiter([] { join(kThreadA); });  // no OSThread of its own
    std::this_thread::sleep_for(100ms);
    testing::internal::CaptureStdout();
    tnrx::os::dump_guest_threads();
    const std::string out = testing::internal::GetCapturedStdout();
    // The gate has to open before the join below, since the waiter returns only when thread A has
    // finished.
    open_gate();
    main_waiter.join();
    EXPECT_NE(out.find("  70000000 entry 00000000 prio 16 main      waiting in OSJoinThread(10010000) "
                       "from 02001234 since frame 0\n"),
              std::string::npos)
        << out;
}

TEST_F(GuestThreads, ExitOnACreatedThreadEndsTheProcess) {
    EXPECT_EXIT(
        {
            create(kThreadA, kExitThree);
            resume(kThreadA);
            join(kThreadA);
        },
        testing::ExitedWithCode(3), "guest thread 10010000 called exit\\(3\\)");
}

TEST_F(GuestThreads, PanicOnACreatedThreadEndsTheProcess) {
    put_cstring(kScratch + 0x200, "main.cpp");
    put_cstring(kScratch + 0x300, "lost %d");
    EXPECT_EXIT(
        {
            create(kThreadA, kPanic, kScratch + 0x200, kScratch + 0x300);
            resume(kThreadA);
            join(kThreadA);
        },
        testing::ExitedWithCode(255),
        "\\[OSPanic\\] main.cpp:42: lost [0-9-]+\nguest thread 10010000 called exit\\(-1\\)");
}

TEST_F(GuestThreads, RuntimeErrorOnACreatedThreadEndsTheRunWithItsMessage) {
    EXPECT_EXIT(
        {
            // The entry's exit import now reaches a handler that fails like an exhausted
            // HLE object area.
            register_hle("coreinit.exit", [](GuestContext*, uint8_t*) {
                throw std::runtime_error("HLE guest object area exhausted");
            });
            create(kThreadA, kExitThree);
            resume(kThreadA);
            join(kThreadA);
        },
        testing::ExitedWithCode(2), "guest thread 10010000 stopped: HLE guest object area exhausted");
}

// Host threads that are no guest threads (alarm, audio) run guest code through
// run_guest_code: neither exception may escape into std::terminate.
TEST_F(GuestThreads, ThreadExitOnAHostThreadEndsOnlyThatCall) {
    // Set after run_guest_code returns, so it proves that the host thread went on and that only
    // the guest call was ended.
    std::atomic<bool> after{false};
    testing::internal::CaptureStderr();
    std::thread host([&] {
        tnrx::os::run_guest_code([] {
            GuestContext ctx{};
            call_guest(&ctx, gmem(), kExitThreadSeven);
        });
        after = true;
    });
    // The thread must be done before the captured output and the marker are read.
    host.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(after);
    EXPECT_EQ(get_be32(kMarker), 0u);
    EXPECT_EQ(err, "[thread] OSExitThread(7) outside a created guest thread: the guest call ends there\n");
}

TEST_F(GuestThreads, GuestExitOnAHostThreadEndsTheProcessWithItsCode) {
    EXPECT_EXIT(
        {
            std::thread host([] {
                // The host thread has no OSThread, so the message names it by the main thread's
                // address, 70000000, and the guest's exit code becomes that of the process.
                tnrx::os::run_guest_code([] {
                    GuestContext ctx{};
                    call_guest(&ctx, gmem(), kExitThree);
                });
            });
            host.join();
        },
        testing::ExitedWithCode(3), "guest thread 70000000 called exit\\(3\\)");
}

TEST_F(GuestThreads, CreateTraceLine) {
    hle_state()->trace = true;
    testing::internal::CaptureStderr();
    // Priority -3 travels through r9 as 0xFFFFFFFD and must be printed as a signed number. The
    // stack is shown as its top followed by its size, and the thread is never resumed.
    create(kThreadA, kReturnFive, 0, 0, 0x60004000, -3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  OSCreateThread(10010000, entry 02000000, stack 60004000+4000, prio -3)\n");
}

}  // namespace
