// IM, IPC buffer pools and guest alarms: the pool cursor and wrap-round, and alarms firing
// on their own thread in deadline order with the handler context, re-armed, cancelled,
// and a guest exit or thread exit raised by a handler.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/thread/guest_exit.h"
#include "os/system/coreinit_im_alarm.h"
#include "os/system/guest_alarm.h"
#include "runtime/calls/guest_call.h"
#include "runtime/hle/hle_registry.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

using namespace tnrx;

namespace {

using namespace std::chrono_literals;
using namespace tnrx::test;
using Clock = std::chrono::steady_clock;

// Drives guest alarms, the small IM calls and the IPC buffer pool through their coreinit names. An
// alarm is created, then set with a delay in ticks and a guest handler, which runs later on a
// separate host thread; the handlers here append a record to a shared list and signal a condition
// variable. Tests wait on that list and check order, timing and registers. The fixture empties the
// list before each test, and the pool tests follow the cursor through the addresses handed out.
constexpr uint64_t kTicksPerSecond = 62156250;
constexpr uint64_t kTicksPerMs = kTicksPerSecond / 1000;
constexpr uint32_t kAlarms = kScratch + 0x8000;  // alarm objects, 0x40 apart
constexpr uint32_t kPool = kScratch + 0x10000;
// Deadlines are never early; late only by the machine's load, so this is generous.
constexpr auto kLateBy = 3s;

// What a handler saw when it ran: the alarm in r3, the stack in r1, the context address in r4, and
// its host thread and time.
struct Firing {
    uint32_t alarm, r1, r4;
    std::thread::id thread;
    Clock::time_point at;
};

// Guards fired, which the alarm thread appends to while the test thread reads it.
std::mutex fired_mutex;
std::condition_variable fired_signal;
std::vector<Firing> fired;

void record(GuestContext* ctx) {
    std::lock_guard lk(fired_mutex);
    fired.push_back({ctx->r[3], ctx->r[1], ctx->r[4], std::this_thread::get_id(), Clock::now()});
    fired_signal.notify_all();
}

uint32_t call(const char* name, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r5 = 0, uint32_t r6 = 0,
              uint32_t r7 = 0) {
    return tnrx::test::HleCall{}(name, r3, r4, r5, r6, r7);
}

uint32_t set_alarm(uint32_t alarm, uint64_t ticks, uint32_t handler) {
    // The 64-bit delay travels in r5:r6 and the handler in r7. r4 is not part of the delay, and
    // 0xBAD there would spoil the result if it were read as one.
    return call("coreinit.OSSetAlarm", alarm, 0xBAD, uint32_t(ticks >> 32), uint32_t(ticks), handler);
}

void recording_handler(GuestContext* ctx, uint8_t*) { record(ctx); }

// Fires twice: the first call re-arms its own alarm for 50 ms.
void rearming_handler(GuestContext* ctx, uint8_t*) {
    // Has to come before the lock below: record takes the same mutex, which is not recursive, and
    // would otherwise deadlock.
    record(ctx);
    std::lock_guard lk(fired_mutex);
    // A size of 1 means this is the first firing. last_guest_call goes in as the handler address,
    // so the second firing comes back here and sets nothing more.
    if (fired.size() == 1) set_alarm(ctx->r[3], 50 * kTicksPerMs, last_guest_call);
}

// The code 5 must come out as the exit code of the whole process.
void exiting_handler(GuestContext*, uint8_t*) { throw tnrx::os::GuestExit{5}; }
void thread_exiting_handler(GuestContext*, uint8_t*) { tnrx::os::exit_guest_thread(3); }

class Alarms : public ::testing::Test {
protected:
    void SetUp() override {
        guest_env();
        static bool registered = [] {
            tnrx::os::register_coreinit_im_alarm();
            return true;
        }();
        (void)registered;
        std::lock_guard lk(fired_mutex);
        fired.clear();
    }
    // Creating is part of the helper, so calling it again with the same index resets that alarm.
    // Index 2 gives kAlarms + 0x80.
    static uint32_t alarm(int i) {
        const uint32_t a = kAlarms + uint32_t(i) * 0x40;
        call("coreinit.OSCreateAlarm", a);
        return a;
    }
    // Waits until n handlers have run (or the tolerance is over) and returns them.
    static std::vector<Firing> wait_fired(size_t n, std::chrono::milliseconds extra = 0ms) {
        std::unique_lock lk(fired_mutex);
        // The condition is checked before any waiting, so handlers that already ran are not
        // missed. An extra of -kLateBy makes the wait zero and turns the call into a plain look at
        // the list.
        fired_signal.wait_for(lk, kLateBy + extra, [&] { return fired.size() >= n; });
        // The copy is made while the lock is held, so the caller can read it without locking.
        return fired;
    }
};

TEST_F(Alarms, FiresOnceAfterItsDelayOnTheAlarmThreadWithTheHandlerContext) {
    const uint32_t a = alarm(0);
    EXPECT_EQ(get_be32(a), 0x614C724Du);  // "aLrM"
    const uint32_t handler = make_guest_thunk(recording_handler);
    const auto start = Clock::now();
    EXPECT_EQ(set_alarm(a, 100 * kTicksPerMs, handler), 1u);
    const std::vector<Firing> f = wait_fired(1);
    ASSERT_EQ(f.size(), 1u);
    // start is taken before the alarm is set, so time spent in the call can only lengthen the
    // measured delay.
    EXPECT_GE(f[0].at - start, 100ms);
    EXPECT_LT(f[0].at - start, 100ms + kLateBy);
    EXPECT_EQ(f[0].alarm, a);
    EXPECT_EQ(f[0].r1, 0x63FFFFE0u);
    EXPECT_NE(f[0].r4, 0u);
    EXPECT_EQ(f[0].r4, tnrx::os::alarm_context());
    EXPECT_NE(f[0].thread, std::this_thread::get_id());
    // Twice the original delay, enough for a wrongly repeated alarm to appear in the list.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(wait_fired(2, -kLateBy).size(), 1u) << "fires once per OSSetAlarm";
}

TEST_F(Alarms, DueAlarmsFireInDeadlineOrderOneAfterAnother) {
    const uint32_t handler = make_guest_thunk(recording_handler);
    const uint32_t low = alarm(0), mid = alarm(1), high = alarm(2);
    // They are set in the order high, low, mid and lie in memory as low, mid, high. The expected
    // high, mid, low matches neither, so only sorting by deadline produces it.
    set_alarm(high, 60 * kTicksPerMs, handler);
    set_alarm(low, 120 * kTicksPerMs, handler);
    set_alarm(mid, 60 * kTicksPerMs, handler);  // same delay, set later: after high
    const std::vector<Firing> f = wait_fired(3);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].alarm, high);
    EXPECT_EQ(f[1].alarm, mid);
    EXPECT_EQ(f[2].alarm, low);
    EXPECT_EQ(f[0].thread, f[2].thread);
}

TEST_F(Alarms, AHandlerReArmsItsAlarmAndItFiresAgain) {
    const uint32_t a = alarm(0);
    const uint32_t handler = make_guest_thunk(rearming_handler);
    const auto start = Clock::now();
    set_alarm(a, 0, handler);  // a zero delay fires at the next scan
    const std::vector<Firing> f = wait_fired(2);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_LT(f[0].at - start, kLateBy);
    // The handler records its time before it re-arms, so the gap between the two records covers
    // the full 50 ms.
    EXPECT_GE(f[1].at - f[0].at, 50ms);
    EXPECT_EQ(f[1].alarm, a);
}

TEST_F(Alarms, CancelledAlarmsDoNotFire) {
    const uint32_t handler = make_guest_thunk(recording_handler);
    const uint32_t a = alarm(0), b = alarm(1), c = alarm(2);
    set_alarm(a, 100 * kTicksPerMs, handler);
    EXPECT_EQ(call("coreinit.OSCancelAlarm", a), 1u);
    set_alarm(b, 100 * kTicksPerMs, handler);
    set_alarm(c, 100 * kTicksPerMs, handler);
    EXPECT_EQ(call("coreinit.OSCancelAlarms", 9), 9u);  // no alarm has tag 9
    EXPECT_EQ(call("coreinit.OSCancelAlarms", 0), 0u);  // every alarm has tag 0
    const uint32_t d = alarm(3);
    // Due 200 ms after the cancelled alarms, so one that survived would fire first and take the
    // place of d in the list.
    set_alarm(d, 300 * kTicksPerMs, handler);
    const std::vector<Firing> f = wait_fired(1, 300ms);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].alarm, d);
}

TEST_F(Alarms, NegativeAndHugeDelaysAreClamped) {
    EXPECT_EQ(tnrx::os::alarm_delay_ns(0), 0u);
    // The delay is read as signed, so values with the top bit set are negative and become 0. The
    // largest positive delay stays at the 64-bit maximum instead of overflowing in the conversion
    // to nanoseconds.
    EXPECT_EQ(tnrx::os::alarm_delay_ns(0xFFFFFFFFFFFFFFFFull), 0u);  // -1 tick
    EXPECT_EQ(tnrx::os::alarm_delay_ns(0x8000000000000000ull), 0u);
    EXPECT_NEAR(double(tnrx::os::alarm_delay_ns(kTicksPerSecond)), 1e9, 1.0);
    EXPECT_EQ(tnrx::os::alarm_delay_ns(0x7FFFFFFFFFFFFFFFull), 0x7FFFFFFFFFFFFFFFull);

    const uint32_t handler = make_guest_thunk(recording_handler);
    const uint32_t never = alarm(0), past = alarm(1);
    // If now plus this delay wrapped round, the deadline would lie in the past and the alarm would
    // fire at once.
    set_alarm(never, 0x7FFFFFFFFFFFFFFFull, handler);  // the deadline saturates
    set_alarm(past, 0xFFFFFFFFFFFFFF00ull, handler);   // negative: due at once
    const std::vector<Firing> f = wait_fired(1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].alarm, past);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(wait_fired(2, -kLateBy).size(), 1u);
}

TEST_F(Alarms, UserDataIsKeptUntilTheAlarmIsCreatedAgain) {
    const uint32_t a = alarm(0);
    EXPECT_EQ(call("coreinit.OSGetAlarmUserData", a), 0u);
    EXPECT_EQ(call("coreinit.OSSetAlarmUserData", a, 7), a);
    EXPECT_EQ(call("coreinit.OSGetAlarmUserData", a), 7u);
    // Creating the alarm again at the same address drops the stored 7.
    alarm(0);
    EXPECT_EQ(call("coreinit.OSGetAlarmUserData", a), 0u);
    EXPECT_EQ(call("coreinit.OSGetAlarmUserData", kAlarms + 0x1000), 0u) << "never named before";
    // The four tag bytes at 0xFFFFFFFE would run two bytes past 4 GB. The plus sign is escaped
    // because the expected text is a regular expression.
    EXPECT_EXIT(call("coreinit.OSCreateAlarm", 0xFFFFFFFE), testing::ExitedWithCode(3),
                "guest memory fault: OSCreateAlarm range FFFFFFFE\\+4");
}

TEST_F(Alarms, AGuestExitInAHandlerEndsTheRunWithItsCode) {
    // Starts the child as a new process image; a plain fork would copy only the calling thread and
    // leave out an alarm thread started by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            set_alarm(alarm(0), 0, make_guest_thunk(exiting_handler));
            std::this_thread::sleep_for(10s);
        },
        testing::ExitedWithCode(5), "called exit\\(5\\)");
}

TEST_F(Alarms, AThreadExitInAHandlerEndsOnlyThatCall) {
    testing::internal::CaptureStderr();
    set_alarm(alarm(0), 0, make_guest_thunk(thread_exiting_handler));
    // The first handler records nothing, so the single record can come only from this later alarm,
    // which needs the alarm thread to have outlived the thread exit.
    set_alarm(alarm(1), 50 * kTicksPerMs, make_guest_thunk(recording_handler));
    const std::vector<Firing> f = wait_fired(1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(f.size(), 1u) << "the alarm thread goes on";
    EXPECT_NE(err.find("OSExitThread(3)"), std::string::npos) << err;
}

TEST_F(Alarms, ImAndAppSwitchAnswers) {
    const uint32_t p = kScratch + 0x100;
    // Filled with a nonzero pattern so that the zero read back must have been written by the call.
    put_be32(p, 0xAAAAAAAA);
    EXPECT_EQ(call("coreinit.IM_GetParameter", 1, 2, 3, p), 0u);
    EXPECT_EQ(get_be32(p), 0u);
    EXPECT_EQ(call("coreinit.IM_GetParameter", 1, 2, 3, 0), 0u);
    put_be32(p, 0xAAAAAAAA);
    EXPECT_EQ(call("coreinit.IMIsDimEnabled", p), 0u);
    EXPECT_EQ(get_be32(p), 0u);
    EXPECT_EQ(call("coreinit.IM_Open"), 1u);
    for (const char* name :
         {"coreinit.IM_Close", "coreinit.IM_SetDeviceState", "coreinit.IMDisableDim", "coreinit.IMEnableDim",
          "coreinit.OSSendAppSwitchRequest", "coreinit.IPCBufPoolFree"}) {
        // The argument 9 makes sure that a 0 in r3 is the handler's answer.
        EXPECT_EQ(call(name, 9), 0u) << name;
    }
}

TEST_F(Alarms, IpcPoolHandsOutBlocksInOrderAndWrapsRound) {
    EXPECT_EQ(call("coreinit.IPCBufPoolCreate", kPool, 256, 0, 0), kPool);
    // Requests of 16 bytes take one 64-byte block each, so 256 bytes give four blocks and the
    // fifth request starts again at kPool. Nothing has to be freed for the wrap.
    const uint32_t want[] = {kPool, kPool + 64, kPool + 128, kPool + 192, kPool, kPool + 64};
    for (uint32_t w : want) EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 16), w);
    // A request larger than the pool fails, but it also sends the cursor back to the start. That
    // is why the next good request returns kPool and not kPool + 128, where the loop above had
    // left the cursor.
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 300), 0u);
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool + 4, 16), 0u) << "unknown pool";
    // A request near 4 GB is not rounded round to a small block.
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 0xFFFFFFF0), 0u);
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 16), kPool);

    const uint32_t count = kScratch + 0x200;
    EXPECT_EQ(call("coreinit.IPCBufPoolCreate", kPool, 1024, 64, count), kPool);
    // The block count goes to the address in the last argument, here 1024 / 64 = 16; an address of
    // 0 is accepted too.
    EXPECT_EQ(get_be32(count), 16u);
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 1), kPool) << "created again: cursor at start";
    // 100 bytes round up to two blocks, 128 bytes, so the next request begins at 64 + 128 = 192.
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 100), kPool + 64);
    EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", kPool, 1), kPool + 192);
}

TEST_F(Alarms, IpcPoolAtTheTopOfTheAddressSpaceNeverHandsOutABlockPastIt) {
    const uint32_t top = 0xFFFFFF00;
    EXPECT_EQ(call("coreinit.IPCBufPoolCreate", top, 0x200, 64, 0), top);
    // The pool claims 0x200 bytes, but only 0x100 lie below 4 GB. That leaves four blocks, and the
    // fifth request returns to the start instead of going on at address 0.
    const uint32_t want[] = {top, top + 64, top + 128, top + 192, top};
    for (uint32_t w : want) EXPECT_EQ(call("coreinit.IPCBufPoolAllocate", top, 64), w);
}

}  // namespace
