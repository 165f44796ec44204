// Synchronisation handlers called with guest contexts from several host threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/sync/coreinit_sync.h"
#include "os/sync/coreinit_sync_shadows.h"
#include "os/sync/coreinit_sync_time.h"
#include "os/thread/guest_thread.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"
#include "tests/fixtures/hle_call.h"
#include "tests/fixtures/own_process.h"

using namespace tnrx;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the coreinit mutex, condition, event, semaphore and message queue handlers from real host
// threads, each call on its own guest context, and checks their results, their blocking and the
// wait records in the thread dump. Guest memory holds the objects and their tags, while state such
// as the number of waiters lives in host-side shadows found by guest address. The objects keep
// fixed addresses across tests, so a test initialises what it depends on. Where timing matters, a
// test polls for the wanted state or uses wide limits, because the scheduler may run a thread
// late.
constexpr uint32_t kArea = 0x01000000;  // guest objects and messages
constexpr uint32_t kMutex = kArea + 0x000;
constexpr uint32_t kMutex2 = kArea + 0x040;
constexpr uint32_t kCond = kArea + 0x080;
constexpr uint32_t kEvent = kArea + 0x0C0;
constexpr uint32_t kSemaphore = kArea + 0x100;
constexpr uint32_t kQueue = kArea + 0x140;
constexpr uint32_t kMessages = kArea + 0x400;

// Built on first use and never deleted, so the memory remains valid for handlers and threads until
// the process ends. The committed 64 KB cover all the objects and messages at kArea.
GuestMemory& memory() {
    static GuestMemory* mem = [] {
        auto* m = new GuestMemory();
        EXPECT_TRUE(m->commit_guest_range(kArea, 0x10000));
        return m;
    }();
    return *mem;
}

// The static initialiser runs once per process, however many tests call this. Memory is created
// and put into the shared state before the handlers are registered and can be called.
void setup_once() {
    static bool done = [] {
        memory();
        hle_state()->memory = &memory();
        tnrx::os::register_coreinit_sync();
        return true;
    }();
    (void)done;
}

// Calls coreinit.<name> on a fresh context of the calling thread; returns r3.
uint32_t call(const char* name, std::initializer_list<uint32_t> args) {
    // The fixed link register value is the caller address that the wait records print as "from
    // 02004444".
    return tnrx::test::HleCall{.lr = 0x02004444, .prefix = "coreinit."}.words(name, args);
}

// OSWaitEventWithTimeout takes its 64-bit timeout in r5:r6 (r4 unused).
uint32_t wait_event_for(uint32_t event, int64_t ticks) {
    // The cast makes the shift work on an unsigned value: -5 gives 0xFFFFFFFF in r5 and 0xFFFFFFFB
    // in r6.
    const uint64_t t = static_cast<uint64_t>(ticks);
    return call("OSWaitEventWithTimeout", {event, 0, uint32_t(t >> 32), uint32_t(t)});
}

// Compares just the four tag bytes; the tag in guest memory has no closing zero.
bool tag_is(uint32_t address, const char* tag) {
    return std::memcmp(guest_memory_base + address, tag, 4) == 0;
}

// Gives each message its own bytes: seed 2 writes 0x20 to 0x2F. Seeds up to 15 stay distinct
// within a byte.
void write_message(uint32_t address, uint32_t seed) {
    for (uint32_t i = 0; i < 16; ++i) guest_memory_base[address + i] = uint8_t(seed * 16 + i);
}

// Polls until pred holds or two seconds pass.
template <class Pred>
bool eventually(Pred pred) {
    const auto end = Clock::now() + 2s;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last check, so a condition that came true during the final sleep still counts.
    return pred();
}

// Waits until n threads wait on the event: a signal sent then finds every one of them
// waiting, however late the scheduler ran them.
void until_waiting(uint32_t event, uint32_t n) {
    // There is no time limit, so n must not exceed the number of threads that are going to wait on
    // the event.
    tnrx::os::sync_detail::EventShadow* e = tnrx::os::sync_detail::event_shadow(event);
    for (;;) {
        {
            // The count is read under the shadow's mutex, and the inner scope ends before the
            // sleep; holding the lock while sleeping would keep waiters from registering.
            std::lock_guard<std::mutex> guard(e->mutex);
            if (e->waiting >= n) return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// A call that must not block returns well within this; one that blocked would wait for a
// signal that never comes. Far above any delay the scheduler adds on a loaded machine.
constexpr auto kAtOnce = 2s;

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override { setup_once(); }
};

TEST_F(SyncTest, RecursiveMutexHeldTwiceIsRefusedToOthersUntilTwoUnlocks) {
    // The second argument is stored big-endian after the tag, so bytes 4 to 7 are 02 34 56 78.
    call("OSInitMutexEx", {kMutex, 0x02345678});
    EXPECT_TRUE(tag_is(kMutex, "mUtx"));
    EXPECT_EQ(guest_memory_base[kMutex + 4], 0x02);
    EXPECT_EQ(guest_memory_base[kMutex + 7], 0x78);

    // The threads take turns through this number: the main thread posts 1, 2 or 3 and the other
    // replies with 11, 12 or 13. Only the other thread writes tries, and it is read after the
    // join, so it needs no lock.
    std::atomic<int> step{0};
    std::vector<uint32_t> tries;
    std::thread other([&] {
        for (int want : {1, 2, 3}) {
            while (step.load() != want) std::this_thread::yield();
            uint32_t got = call("OSTryLockMutex", {kMutex});
            tries.push_back(got);
            // The third try succeeds and must be undone by the thread that made it, since an
            // unlock from elsewhere would be ignored.
            if (got) call("OSUnlockMutex", {kMutex});
            step.store(want + 10);
        }
    });
    call("OSLockMutex", {kMutex});
    call("OSLockMutex", {kMutex});
    for (int want : {1, 2, 3}) {
        step.store(want);
        while (step.load() != want + 10) std::this_thread::yield();
        // Try 1 meets two holds and try 2 one, and both fail; try 3 finds the mutex free. There
        // are only two holds to give back, so nothing is unlocked after the third.
        if (want < 3) call("OSUnlockMutex", {kMutex});
    }
    other.join();
    EXPECT_EQ(tries, (std::vector<uint32_t>{0, 0, 1}));
    // Re-initialising keeps the shadow's state: the mutex is free now.
    call("OSInitMutex", {kMutex});
    EXPECT_EQ(call("OSTryLockMutex", {kMutex}), 1u);
    call("OSUnlockMutex", {kMutex});
}

TEST_F(SyncTest, UnlockByNonOwnerIsIgnoredAndReportedOnce) {
    // Only a process's first such unlock is told: in a fresh process, whatever ran before.
    if (!alone_in_process()) return;
    call("OSInitMutex", {kMutex2});
    call("OSLockMutex", {kMutex2});
    testing::internal::CaptureStderr();
    std::thread intruder([] {
        // Two foreign unlocks, yet the expected output has one line: the second is ignored
        // silently.
        call("OSUnlockMutex", {kMutex2});
        call("OSUnlockMutex", {kMutex2});
        EXPECT_EQ(call("OSTryLockMutex", {kMutex2}), 0u);  // still held by the owner
    });
    intruder.join();
    call("OSUnlockMutex", {kMutex2});
    call("OSUnlockMutex", {kMutex2});  // one unlock too many: ignored, not reported again
    const std::string err = testing::internal::GetCapturedStderr();
    // 01000040 is kMutex2, printed as eight hex digits.
    EXPECT_EQ(err, "[sync] OSUnlockMutex(01000040) by a thread that does not hold it ignored\n");
    // A third thread has to make this check: the mutex is recursive, so a try from the owner would
    // succeed even if it still held it. It also shows that the surplus unlock did no harm to the
    // count.
    std::thread other([] {
        EXPECT_EQ(call("OSTryLockMutex", {kMutex2}), 1u);
        call("OSUnlockMutex", {kMutex2});
    });
    other.join();
}

TEST_F(SyncTest, ContendedLockLeavesAWaitRecordUncontendedNone) {
    hle_state()->main_thread = 0x70000000;
    call("OSInitMutex", {kMutex});
    call("OSLockMutex", {kMutex});
    // The main thread holds the mutex here without having waited for it, so the dump must not show
    // a wait.
    testing::internal::CaptureStdout();
    tnrx::os::dump_guest_threads();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("waiting in"), std::string::npos);

    std::thread blocked([] {
        call("OSLockMutex", {kMutex});
        call("OSUnlockMutex", {kMutex});
    });
    const std::string expected = "waiting in OSLockMutex(01000000) from 02004444";
    // Each poll takes a dump of its own, since the new thread may not have reached its wait yet.
    // Every capture is ended before the next begins, as gtest allows one at a time.
    EXPECT_TRUE(eventually([&] {
        testing::internal::CaptureStdout();
        tnrx::os::dump_guest_threads();
        return testing::internal::GetCapturedStdout().find(expected) != std::string::npos;
    }));
    // Has to come before the join, because the blocked thread cannot end until it gets the mutex.
    call("OSUnlockMutex", {kMutex});
    blocked.join();
}

// Every blocking call names itself and the object it waits on in the thread dump.
TEST_F(SyncTest, BlockedCallsLeaveTheirWaitRecords) {
    hle_state()->main_thread = 0x70000000;
    call("OSInitMutex", {kMutex});
    call("OSInitEvent", {kEvent, 0, 0});
    call("OSInitSemaphore", {kSemaphore, 0});
    // A capacity of 1 lets the second of two blocking sends wait for room.
    call("OSInitMessageQueue", {kQueue, 0, 1});
    const uint32_t message = kMessages + 0x500;  // sent from here, received 16 bytes on
    // The text expected in the dump, the call that blocks on its own thread, and a call from the
    // test thread that lets it go on.
    struct Case {
        const char* expected;
        std::function<void()> block;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"waiting in OSWaitEvent(010000C0)", [] { call("OSWaitEvent", {kEvent}); },
         [] { call("OSSignalEvent", {kEvent}); }},
        {"waiting in OSWaitSemaphore(01000100)", [] { call("OSWaitSemaphore", {kSemaphore}); },
         [] { call("OSSignalSemaphore", {kSemaphore}); }},
        {"waiting in OSReceiveMessage(01000140)",
         [=] {
             call("OSReceiveMessage", {kQueue, message + 16, 1});
         },
         [=] {
             call("OSSendMessage", {kQueue, message, 0});
         }},
        {"waiting in OSSendMessage(01000140)",
         [=] {
             // The receive case before this one may have left a message in the queue through
             // repeated releases. Then this first send already blocks, and the repeated receives
             // let both sends through.
             call("OSSendMessage", {kQueue, message, 1});
             call("OSSendMessage", {kQueue, message, 1});  // the queue is full now
         },
         [=] {
             call("OSReceiveMessage", {kQueue, message + 16, 0});
         }},
        {"waiting in OSWaitCond(01000080)",
         [] {
             // The wait gives up the mutex and takes it back before returning, so the call needs a
             // lock before it and an unlock after it.
             call("OSLockMutex", {kMutex});
             call("OSWaitCond", {kCond, kMutex});
             call("OSUnlockMutex", {kMutex});
         },
         [] { call("OSSignalCond", {kCond}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::atomic<bool> done{false};
        std::thread blocked([&] {
            c.block();
            done.store(true);
        });
        const std::string expected = std::string(c.expected) + " from 02004444";
        EXPECT_TRUE(eventually([&] {
            testing::internal::CaptureStdout();
            tnrx::os::dump_guest_threads();
            return testing::internal::GetCapturedStdout().find(expected) != std::string::npos;
        }));
        // Released (without blocking) until it returns: a condition signal that comes
        // before the waiter sleeps is lost.
        EXPECT_TRUE(eventually([&] {
            // Releasing more than once is harmless to the check: a signal or message beyond the
            // one needed is at most left in the object, and the loop stops when the blocked call
            // has returned.
            c.release();
            return done.load();
        }));
        blocked.join();
        // The join guarantees that the call has returned, so a record still in the dump would be a
        // stale one.
        testing::internal::CaptureStdout();
        tnrx::os::dump_guest_threads();
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("waiting in"), std::string::npos);
    }
}

TEST_F(SyncTest, WaitCondReleasesTheMutexUntilSignalled) {
    call("OSInitMutex", {kMutex});
    call("OSInitCond", {kCond});
    EXPECT_TRUE(tag_is(kCond, "cNdV"));
    std::atomic<bool> ready{false};
    std::atomic<bool> waiter_done{false};
    std::thread waiter([&] {
        call("OSLockMutex", {kMutex});
        call("OSLockMutex", {kMutex});  // held twice: the wait still lets the signaller in
        while (!ready.load()) call("OSWaitCond", {kCond, kMutex});
        call("OSUnlockMutex", {kMutex});
        waiter_done.store(true);
        // The wait must restore both holds, so two unlocks are needed before another thread can
        // take the mutex.
        call("OSUnlockMutex", {kMutex});
    });
    // The signaller can take the mutex only while the waiter sits in OSWaitCond.
    while (call("OSTryLockMutex", {kMutex}) == 0) std::this_thread::yield();
    ready.store(true);
    call("OSSignalCond", {kCond});
    // The waiter, though signalled, returns from OSWaitCond only after it has the mutex again.
    call("OSUnlockMutex", {kMutex});
    waiter.join();
    EXPECT_TRUE(waiter_done.load());
    EXPECT_EQ(call("OSTryLockMutex", {kMutex}), 1u);
    call("OSUnlockMutex", {kMutex});
}

TEST_F(SyncTest, AutoResetEventWakesOneWaiterManualWakesAll) {
    // The third argument of OSInitEvent selects the kind: 1 clears the event as it releases one
    // waiter, 0 leaves it signalled until OSResetEvent.
    for (uint32_t mode : {1u, 0u}) {
        SCOPED_TRACE(mode == 1 ? "auto reset" : "manual");
        call("OSInitEvent", {kEvent, 0, mode});
        EXPECT_TRUE(tag_is(kEvent, "eVnT"));
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back([&] {
                call("OSWaitEvent", {kEvent});
                woken.fetch_add(1);
            });
        }
        until_waiting(kEvent, 3);
        EXPECT_EQ(woken.load(), 0);
        call("OSSignalEvent", {kEvent});
        if (mode == 1) {
            EXPECT_TRUE(eventually([&] { return woken.load() == 1; }));
            // Gives a second waiter, if one was wrongly released, time to show up in the count.
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(woken.load(), 1);
            // A wait with timeout 0 serves as a probe: it returns 1 if the event is signalled and
            // 0 if not. On an auto-reset event a successful probe also uses up the signal.
            EXPECT_EQ(wait_event_for(kEvent, 0), 0u);  // taken and cleared by the one waiter
            call("OSSignalEvent", {kEvent});
            call("OSSignalEvent", {kEvent});
            // A signal that meets no waiter stays; make sure all three are released.
            EXPECT_TRUE(eventually([&] {
                if (woken.load() < 3) call("OSSignalEvent", {kEvent});
                return woken.load() == 3;
            }));
        } else {
            EXPECT_TRUE(eventually([&] { return woken.load() == 3; }));
            EXPECT_EQ(wait_event_for(kEvent, 0), 1u);  // stays signalled
            EXPECT_EQ(wait_event_for(kEvent, 0), 1u);
            // Without this the manual event would answer every later probe with 1.
            call("OSResetEvent", {kEvent});
            EXPECT_EQ(wait_event_for(kEvent, 0), 0u);
        }
        for (auto& t : waiters) t.join();
    }
}

// A burst of signals on an auto-reset event that finds threads waiting releases one waiter
// per signal, even when all signals arrive before any woken thread runs; none is left over.
TEST_F(SyncTest, AutoResetEventBurstReleasesOneWaiterPerSignal) {
    call("OSInitEvent", {kEvent, 0, 1});
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop changes it while the threads run. Odd threads
        // wait without a limit and even ones with a timeout, so the burst meets both kinds of
        // wait.
        waiters.emplace_back([&, i] {
            if (i % 2) {
                call("OSWaitEvent", {kEvent});
            } else {
                // One minute, far beyond the test's own limits. The LL suffix is needed because
                // 62,156,250 * 60 = 3,729,375,000 does not fit a 32-bit int.
                EXPECT_EQ(wait_event_for(kEvent, 62'156'250LL * 60), 1u);
            }
            woken.fetch_add(1);
        });
    }
    // A signal sent before a thread waits would merely leave the event set, and several such
    // signals would merge into one; all eight must be waiting first.
    until_waiting(kEvent, 8);
    for (int i = 0; i < 8; ++i) call("OSSignalEvent", {kEvent});
    EXPECT_TRUE(eventually([&] { return woken.load() == 8; }));
    for (auto& t : waiters) t.join();
    EXPECT_EQ(wait_event_for(kEvent, 0), 0u);  // every signal went to a waiter
}

TEST_F(SyncTest, WaitEventWithTimeout) {
    call("OSInitEvent", {kEvent, 0, 1});
    auto start = Clock::now();
    // Zero and negative timeouts only look at the event and return without blocking.
    EXPECT_EQ(wait_event_for(kEvent, 0), 0u);
    EXPECT_EQ(wait_event_for(kEvent, -5), 0u);
    EXPECT_LT(Clock::now() - start, kAtOnce);

    call("OSSignalEvent", {kEvent});
    EXPECT_EQ(wait_event_for(kEvent, 0), 1u);
    EXPECT_EQ(wait_event_for(kEvent, 0), 0u);  // auto reset cleared it

    start = Clock::now();
    // 6,215,625 ticks at 62,156,250 per second. The wait may run long on a busy machine but must
    // not end early.
    EXPECT_EQ(wait_event_for(kEvent, 62'156'250 / 10), 0u);  // 100 ms
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 2s);

    // Signalled from another thread well before a ten-second timeout.
    for (int64_t timeout : {int64_t{62'156'250} * 10, std::numeric_limits<int64_t>::max()}) {
        // The signal arrives after 30 ms under both timeouts. The largest 64-bit value is the
        // harder one, since adding it to the current time would overflow if the deadline did not
        // saturate.
        std::thread signaller([] {
            std::this_thread::sleep_for(30ms);
            call("OSSignalEvent", {kEvent});
        });
        start = Clock::now();
        EXPECT_EQ(wait_event_for(kEvent, timeout), 1u);
        // Half of the shorter timeout, so returning within it means that the signal ended the
        // wait.
        EXPECT_LT(Clock::now() - start, 5s);
        signaller.join();
    }
}

TEST_F(SyncTest, TimeoutConversionIsClamped) {
    using tnrx::os::sync_detail::deadline_after;
    using tnrx::os::sync_detail::timeout_ticks_to_ns;
    using tnrx::os::sync_detail::wait_slice;
    // 62,156,250 ticks make one second. Negative input gives 0, and as a tick lasts about 16 ns
    // the largest input would overflow and is held at the 64-bit maximum.
    EXPECT_EQ(timeout_ticks_to_ns(62'156'250), 1'000'000'000);
    EXPECT_EQ(timeout_ticks_to_ns(0), 0);
    EXPECT_EQ(timeout_ticks_to_ns(std::numeric_limits<int64_t>::min()), 0);
    EXPECT_EQ(timeout_ticks_to_ns(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(deadline_after(std::numeric_limits<int64_t>::max()), Clock::time_point::max());
    // Slices round up to whole milliseconds: 1 ns becomes 1 ms and 1,000,001 ns becomes 2 ms, so a
    // short remainder never turns into a zero wait. The longest slice is one day, 86,400,000 ms.
    EXPECT_EQ(wait_slice(1ns), 1ms);
    EXPECT_EQ(wait_slice(1'000'001ns), 2ms);
    EXPECT_EQ(wait_slice(Clock::time_point::max() - Clock::now()), 86'400'000ms);
}

TEST_F(SyncTest, SemaphoreReturnsCountBeforeTheChange) {
    call("OSInitSemaphore", {kSemaphore, 2});
    EXPECT_TRUE(tag_is(kSemaphore, "sPhR"));
    // The count goes 2, 1, 0 over the two waits, then 1 with the signal and 0 with the last wait;
    // each call returns the value it found.
    EXPECT_EQ(call("OSWaitSemaphore", {kSemaphore}), 2u);
    EXPECT_EQ(call("OSWaitSemaphore", {kSemaphore}), 1u);
    EXPECT_EQ(call("OSSignalSemaphore", {kSemaphore}), 0u);
    EXPECT_EQ(call("OSWaitSemaphore", {kSemaphore}), 1u);

    // A start value that no count in this test reaches, so it shows whether the wait has returned.
    std::atomic<uint32_t> got{0xFFFF};
    std::thread waiter([&] { got.store(call("OSWaitSemaphore", {kSemaphore})); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(got.load(), 0xFFFFu);  // blocked at count 0
    // The signal finds 0 because a blocked waiter has not lowered the count; the woken waiter then
    // finds 1 and takes it.
    EXPECT_EQ(call("OSSignalSemaphore", {kSemaphore}), 0u);
    waiter.join();
    EXPECT_EQ(got.load(), 1u);

    // A negative count is kept and returned as its 32-bit pattern, so -3 reads as 0xFFFFFFFD and
    // rises by one with each signal.
    call("OSInitSemaphore", {kSemaphore, uint32_t(-3)});
    EXPECT_EQ(call("OSSignalSemaphore", {kSemaphore}), uint32_t(-3));
    EXPECT_EQ(call("OSSignalSemaphore", {kSemaphore}), uint32_t(-2));
}

TEST_F(SyncTest, MessageQueueOfCapacityTwo) {
    call("OSInitMessageQueue", {kQueue, kArea + 0x800, 2});
    EXPECT_TRUE(tag_is(kQueue, "mSgQ"));
    const uint32_t in = kMessages, out = kMessages + 0x100;
    // Seeds 1 to 3 start the messages at 0x10, 0x20 and 0x30, so a swapped or repeated one fails
    // the comparison at the end.
    for (uint32_t i = 0; i < 3; ++i) write_message(in + 16 * i, i + 1);

    EXPECT_EQ(call("OSReceiveMessage", {kQueue, out, 0}), 0u);  // empty, not blocking
    EXPECT_EQ(call("OSSendMessage", {kQueue, in, 0}), 1u);
    EXPECT_EQ(call("OSSendMessage", {kQueue, in + 16, 0}), 1u);
    EXPECT_EQ(call("OSSendMessage", {kQueue, in + 32, 0}), 0u);
    auto start = Clock::now();
    // Only bit 0 of the flags asks for blocking, so a value of 2 returns 0 at once on a full
    // queue.
    EXPECT_EQ(call("OSSendMessage", {kQueue, in + 32, 2}), 0u);  // bit 0 clear: no block
    EXPECT_LT(Clock::now() - start, kAtOnce);

    std::atomic<bool> sent{false};
    std::thread sender([&] {
        EXPECT_EQ(call("OSSendMessage", {kQueue, in + 32, 1}), 1u);
        sent.store(true);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sent.load());  // the third send waits for room
    for (uint32_t i = 0; i < 3; ++i) {
        // These receives block, because the third message is in the queue only after the sender
        // thread has run again.
        EXPECT_EQ(call("OSReceiveMessage", {kQueue, out + 16 * i, 1}), 1u);
    }
    sender.join();
    EXPECT_TRUE(sent.load());
    // The 48 bytes cover all three messages, which proves both their contents and first-in,
    // first-out order.
    EXPECT_EQ(std::memcmp(guest_memory_base + in, guest_memory_base + out, 48), 0);
    EXPECT_EQ(call("OSReceiveMessage", {kQueue, out, 0}), 0u);
}

TEST_F(SyncTest, BlockingReceiveWaitsForASend) {
    // The storage address is 0 and the message still arrives intact, so delivery does not depend
    // on guest storage.
    call("OSInitMessageQueue", {kQueue, 0, 4});
    const uint32_t in = kMessages + 0x200, out = kMessages + 0x300;
    write_message(in, 9);
    // Cleared so that the comparison at the end can succeed only through the receive.
    std::memset(guest_memory_base + out, 0, 16);
    std::atomic<uint32_t> got{0xFFFF};
    std::thread receiver([&] { got.store(call("OSReceiveMessage", {kQueue, out, 1})); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(got.load(), 0xFFFFu);
    EXPECT_EQ(call("OSSendMessage", {kQueue, in, 1}), 1u);
    receiver.join();
    EXPECT_EQ(got.load(), 1u);
    EXPECT_EQ(std::memcmp(guest_memory_base + in, guest_memory_base + out, 16), 0);

    // A queue of capacity 0 (also one never initialised) takes nothing.
    call("OSInitMessageQueue", {kQueue, 0, 0});
    EXPECT_EQ(call("OSSendMessage", {kQueue, in, 0}), 0u);
    // No test initialises the object at this address; it behaves like a queue of capacity 0 and
    // refuses the message.
    EXPECT_EQ(call("OSSendMessage", {kArea + 0x1C0, in, 0}), 0u);
}

// A message or object that would pass 4 GB is a guest memory fault, reported before any
// host access.
TEST_F(SyncTest, ObjectsAndMessagesPastFourGigabytesAreGuestFaults) {
    // In this style each child starts the test binary again and runs the test from its beginning,
    // so the setup below is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the sanitizer build runs a helper thread
    call("OSInitMessageQueue", {kQueue, 0, 1});
    const uint32_t in = kMessages + 0x200;
    write_message(in, 5);
    // The queue must hold a message, or the receive case would return 0 for an empty queue before
    // it touched the bad address. It is also full now, so the blocking send must report its fault
    // before it waits for room, or it would never end.
    ASSERT_EQ(call("OSSendMessage", {kQueue, in, 0}), 1u);
    struct Case {
        const char* name;
        std::vector<uint32_t> args;
    };
    // A 16-byte message fits up to 0xFFFFFFF0, so 0xFFFFFFF1 passes the end by one byte. At
    // 0xFFFFFFFC the four tag bytes of a mutex still fit but the name word after them does not; at
    // 0xFFFFFFFD the tag itself crosses.
    const Case cases[] = {
        {"OSReceiveMessage", {kQueue, 0xFFFFFFF8u, 0}},
        {"OSSendMessage", {kQueue, 0xFFFFFFF1u, 1}},
        {"OSInitMutexEx", {0xFFFFFFFCu, 0}},
        {"OSInitEvent", {0xFFFFFFFDu, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                GuestContext ctx{};
                for (size_t i = 0; i < c.args.size(); ++i) ctx.r[3 + i] = c.args[i];
                find_hle(("coreinit." + std::string(c.name)).c_str())(&ctx, guest_memory_base);
            },
            testing::ExitedWithCode(3), std::string("guest memory fault: ") + c.name);
    }
}

}  // namespace
