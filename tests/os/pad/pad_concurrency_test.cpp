// Guest threads reading pads and queueing callbacks at once: every queued callback runs
// exactly once, on a thread that reads, and the previous-button words stay whole; the
// keyboard's background-work counter is taken down exactly three times by racing calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "os/pad/pad_input.h"
#include "os/swkbd/swkbd.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;

// Threads race through the handlers, and the totals are compared only after the joins. The pad
// test queues 4 * 200 = 800 callbacks, and whichever thread reads next may run those of another.
constexpr int kThreads = 4;
constexpr int kRounds = 200;

std::atomic<int> callbacks_run{0};
void counting_callback(GuestContext*, uint8_t*) { callbacks_run.fetch_add(1); }

uint32_t call(const char* name, uint32_t r3, uint32_t r4 = 0, uint32_t r5 = 0, uint32_t r6 = 0) {
    return tnrx::test::HleCall{.r1 = kStacks + 0x10000}(name, r3, r4, r5, r6);
}

TEST(PadConcurrency, EveryQueuedCallbackRunsOnce) {
    guest_env();
    setenv("TNRX_CONTROLLER", "gamepad", 1);
    // Holds A from frame 0 for a million frames, so each read must show 0x8000 held and nothing
    // released.
    setenv("TNRX_INPUT_SCRIPT", "0+1000000:A", 1);
    testing::internal::CaptureStdout();
    tnrx::os::register_pad_input();
    testing::internal::GetCapturedStdout();
    const uint32_t cb = make_guest_thunk(counting_callback);
    std::vector<std::thread> threads;
    std::atomic<int> bad_records{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Records lie 0x100 bytes apart, so no thread overwrites the sample another is
            // checking.
            const uint32_t record = kScratch + 0x1000 + uint32_t(t) * 0x100;
            for (int i = 0; i < kRounds; ++i) {
                call("padscore.WPADGetInfoAsync", 1, 0, cb);
                if (call("vpad.VPADRead", 0, record, 1, 0) != 1 || get_be32(record) != 0x8000) ++bad_records;
                if (get_be32(record + 8) != 0) ++bad_records;  // A never lets go
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // Must follow the joins: nothing can be queued after this read, so the total is final.
    call("vpad.VPADRead", 0, kScratch + 0x1000, 1, 0);  // runs whatever is left
    EXPECT_EQ(callbacks_run.load(), kThreads * kRounds);
    EXPECT_EQ(bad_records.load(), 0);
}

TEST(SwkbdConcurrency, BackgroundWorkIsCountedDownExactlyThreeTimes) {
    guest_env();
    tnrx::os::register_erreula_swkbd();
    testing::internal::CaptureStdout();
    call("swkbd.SwkbdCreate__3RplFPUcQ3_2nn5swkbd10RegionTypeUiP8FSClient", 0);
    testing::internal::GetCapturedStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Four threads make twelve calls against a count of three, so the nine spare calls must
        // not take it below zero.
        threads.emplace_back([] {
            for (int i = 0; i < 3; ++i) call("swkbd.SwkbdCalcSubThreadFont__3RplFv", 0);
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(call("swkbd.SwkbdIsNeedCalcSubThreadFont__3RplFv", 0), 0u);
    // The predict work has its own count, which the font calls leave alone.
    EXPECT_EQ(call("swkbd.SwkbdIsNeedCalcSubThreadPredict__3RplFv", 0), 1u);
}

}  // namespace
