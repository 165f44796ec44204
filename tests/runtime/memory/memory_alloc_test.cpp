/*
 * Checks the allocator that hands out guest addresses from 0x70000000 up to 0x71000000 by moving a
 * single cursor. A block starts at the cursor rounded up to the alignment, and the cursor then
 * moves to the block's end. Several tests set object_cursor directly to reach edge cases without
 * filling the area. A request that does not fit throws and leaves the cursor alone, and threads
 * calling at once share the cursor without overlap.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/memory/guest_memory.h"

using namespace tnrx;

namespace {

void expect_exhausted(GuestMemory& m, uint32_t size, uint32_t alignment) {
    // A failed request must not use up space, or a smaller one that still fits would be refused
    // later.
    const uint32_t before = m.object_cursor.load();
    try {
        m.alloc_hle_object(size, alignment);
        ADD_FAILURE() << "no exception for size " << size;
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "HLE guest object area exhausted");
    }
    EXPECT_EQ(m.object_cursor.load(), before);
}

TEST(HleObjectArea, AlignsFromTheCursor) {
    GuestMemory m;
    struct Case {
        uint32_t cursor, size, alignment, result, next;
    };
    const Case cases[] = {
        {0x70000000, 1696, 8, 0x70000000, 0x700006A0},  // the main thread's OSThread block
        {0x700006A0, 17, 16, 0x700006A0, 0x700006B1},   {0x700006A1, 17, 16, 0x700006B0, 0x700006C1},
        {0x700006A1, 0, 256, 0x70000700, 0x70000700},   {0x70000003, 4, 4, 0x70000004, 0x70000008},
        {0x70FFFFF0, 0x10, 16, 0x70FFFFF0, 0x71000000},  // may end exactly at the top
    };
    for (const Case& c : cases) {
        // For example, 0x700006A1 aligned to 16 gives 0x700006B0, and adding 17 bytes leaves the
        // cursor at 0x700006C1. A size of 0 still moves it to the aligned start.
        m.object_cursor = c.cursor;
        EXPECT_EQ(m.alloc_hle_object(c.size, c.alignment), c.result) << std::hex << c.cursor;
        EXPECT_EQ(m.object_cursor.load(), c.next) << std::hex << c.cursor;
    }
}

TEST(HleObjectArea, ExhaustionThrowsAndKeepsTheCursor) {
    GuestMemory m;
    EXPECT_EQ(m.alloc_hle_object(0x1000000, 4), 0x70000000u);
    EXPECT_EQ(m.object_cursor.load(), 0x71000000u);
    expect_exhausted(m, 1, 4);

    m.object_cursor = 0x70FFFFF1;
    expect_exhausted(m, 0x10, 16);  // aligned start 0x70FFFFF0+16 passes the top
    m.object_cursor = 0x70000000;
    expect_exhausted(m, 0xFFFFFFFF, 4);  // end wraps past 2^32 in 32 bits
    m.object_cursor = 0xFFFFFFF9;
    expect_exhausted(m, 1, 16);  // rounding up wraps to 0
}

TEST(HleObjectArea, FreeFunctionUsesTheInstance) {
    // Has to come before m is constructed, since the free function works on the live instance.
    EXPECT_THROW(alloc_hle_object(4, 4), std::runtime_error);  // no guest memory yet
    GuestMemory m;
    EXPECT_EQ(alloc_hle_object(8, 8), 0x70000000u);
    EXPECT_EQ(alloc_hle_object(8, 8), 0x70000008u);
}

// Many guest threads allocate at once: every block is distinct and the cursor ends at
// the sum of all sizes.
TEST(HleObjectArea, ConcurrentCallersGetDisjointBlocks) {
    GuestMemory m;
    constexpr int kThreads = 8, kEach = 5000;
    // Sized before the threads start, so each appends to its own vector without a lock.
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) got[t].push_back(m.alloc_hle_object(16, 16));
        });
    for (auto& t : threads) t.join();
    std::vector<uint32_t> all;
    for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(kThreads * kEach));
    // Size equals alignment, so there is no padding and the sorted blocks must be exactly 16
    // apart; a duplicate or a gap shifts the sequence.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 0x70000000u + 16 * i);
    EXPECT_EQ(m.object_cursor.load(), 0x70000000u + 16 * kThreads * kEach);
}

}  // namespace
