/*
 * Checks the process-wide record of OS state: threads racing to it get one record, it starts with
 * empty values, and renewing swaps in another. The heap map is tested on a local record instead,
 * with threads changing it under its mutex. The renew test writes to the shared record but ends
 * with a fresh one in place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/hle/hle_state.h"
#include "runtime/memory/range_heap.h"

using namespace tnrx;

namespace {

TEST(HleState, BuiltOnceAcrossThreads) {
    HleOsState* a = nullptr;
    HleOsState* b = nullptr;
    std::thread t1([&] { a = hle_state(); });
    std::thread t2([&] { b = hle_state(); });
    t1.join();
    t2.join();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(hle_state(), a);
}

// Reads the shared record, so it holds only while nothing in the process has changed that record
// without renewing it.
TEST(HleState, FreshRecordHoldsInitialValues) {
    HleOsState* s = hle_state();
    EXPECT_EQ(s->memory, nullptr);
    EXPECT_EQ(s->main_thread, 0u);
    EXPECT_TRUE(s->heaps.empty());
    EXPECT_EQ(s->mem1_heap, 0u);
    EXPECT_EQ(s->mem2_heap, 0u);
    EXPECT_EQ(s->foreground_heap, 0u);
    EXPECT_FALSE(s->trace);
    EXPECT_EQ(s->frame_count.load(), 0u);
    EXPECT_EQ(s->exit_after_frames, 0u);
    EXPECT_FALSE(s->exit_requested.load());
    EXPECT_EQ(s->title_fs, nullptr);
    EXPECT_EQ(s->presenter, nullptr);
    EXPECT_TRUE(s->data_dir.empty());
    EXPECT_TRUE(s->shader_dir.empty());
}

// Guest threads add and remove heaps at once under heaps_mutex.
TEST(HleState, HeapMapUnderItsMutex) {
    HleOsState s;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; ++t)
        threads.emplace_back([&s, t] {
            for (uint32_t i = 0; i < 200; ++i) {
                // Threads are 0x100000 apart and the largest step is 199 << 8 = 0xC700, so no two
                // threads share a handle.
                const uint32_t handle = 0x20000000 + (t << 20) + (i << 8);
                std::lock_guard<std::mutex> lock(s.heaps_mutex);
                s.heaps[handle] = std::make_unique<tnrx::os::RangeHeap>(handle + 0x40, handle + 0x100);
                // Odd steps remove what they just added, so each thread leaves 100 of its 200
                // heaps.
                if (i % 2) s.heaps.erase(handle);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(s.heaps.size(), 8u * 100u);
}

TEST(HleState, RenewGivesAFreshRecordAndKeepsTheOldOne) {
    HleOsState* s = hle_state();
    s->frame_count = 7;
    s->exit_requested = true;
    s->mem1_heap = 0x10000000;
    s->heaps[0x20000000] = std::make_unique<tnrx::os::RangeHeap>(0x20000040, 0x20001000);
    hle_os_state.renew();
    HleOsState* fresh = hle_state();
    ASSERT_NE(fresh, s);
    EXPECT_EQ(fresh->frame_count.load(), 0u);
    EXPECT_FALSE(fresh->exit_requested.load());
    EXPECT_EQ(fresh->mem1_heap, 0u);
    EXPECT_TRUE(fresh->heaps.empty());
    // A thread of an earlier test still holding the old record finds it as it left it.
    EXPECT_EQ(s->frame_count.load(), 7u);
    EXPECT_EQ(s->heaps.size(), 1u);
}

}  // namespace
