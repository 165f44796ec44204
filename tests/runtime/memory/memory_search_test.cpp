/*
 * Plants known bytes in guest memory through the host pointer (base plus guest address), searches
 * for them and compares the returned guest addresses with exact lists. Each test builds its own
 * GuestMemory and commits pages before writing to them. The cases move from overlapping hits and
 * range limits to pages of differing protection, a memcmp scan as reference, and the last page of
 * the 32-bit space.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "platform/vmem.h"
#include "runtime/memory/guest_memory.h"

using namespace tnrx;

namespace {

// The default cap of 16 exceeds the hits of every fixed case, so only a test passing its own cap
// is limited by it.
std::vector<uint32_t> search(GuestMemory& m, const std::vector<uint8_t>& pattern, uint32_t start,
                             uint32_t end, size_t max_hits = 16) {
    return m.search_guest_memory(pattern.data(), pattern.size(), start, end, max_hits);
}

TEST(SearchGuestMemory, OverlappingMatchesAndTheHitLimit) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x1000));
    std::memset(m.base + 0x10000100, 0xAB, 4);
    // Four equal bytes at offsets 0x100 to 0x103 hold three two-byte matches, so the scan must
    // advance one byte after a hit; stepping by the pattern length would lose 0x10000101.
    EXPECT_EQ(search(m, {0xAB, 0xAB}, 0x10000000, 0x10001000),
              (std::vector<uint32_t>{0x10000100, 0x10000101, 0x10000102}));
    EXPECT_EQ(search(m, {0xAB, 0xAB}, 0x10000000, 0x10001000, 2),
              (std::vector<uint32_t>{0x10000100, 0x10000101}));
    EXPECT_TRUE(search(m, {0xAB, 0xAB}, 0x10000000, 0x10001000, 0).empty());
}

TEST(SearchGuestMemory, EmptyInputsAndRangeLimits) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x1000));
    std::memcpy(m.base + 0x10000FFC, "QTDS", 4);
    EXPECT_TRUE(search(m, {}, 0x10000000, 0x10001000).empty());
    EXPECT_TRUE(search(m, {'Q'}, 0x10001000, 0x10001000).empty());
    EXPECT_TRUE(search(m, {'Q'}, 0x10001000, 0x10000000).empty());
    EXPECT_EQ(search(m, {'Q', 'T', 'D', 'S'}, 0x10000000, 0x10001000), (std::vector<uint32_t>{0x10000FFC}));
    EXPECT_TRUE(search(m, {'Q', 'T', 'D', 'S'}, 0x10000000, 0x10000FFF).empty());  // end cuts it
    EXPECT_TRUE(search(m, {'Q', 'T', 'D', 'S'}, 0x10000FFD, 0x10001000).empty());
}

// Regions of another protection end a match; uncommitted and no-access regions are
// skipped without faulting.
TEST(SearchGuestMemory, MatchesNeverSpanRegionsAndSkipInaccessibleOnes) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x3000));
    ASSERT_TRUE(m.commit_guest_range(0x10005000, 0x1000));
    std::memcpy(m.base + 0x10000FFE, "ABCD", 4);  // straddles pages 0 and 1
    std::memcpy(m.base + 0x10002010, "ABCD", 4);
    std::memcpy(m.base + 0x10005020, "ABCD", 4);
    EXPECT_EQ(search(m, {'A', 'B', 'C', 'D'}, 0x0F000000, 0x11000000),
              (std::vector<uint32_t>{0x10000FFE, 0x10002010, 0x10005020}));

    // Page 1 now differs from page 0, so the match at 0x10000FFE, with two bytes in each, is lost,
    // while the one wholly inside page 2 stays.
    ASSERT_TRUE(m.space().protect(0x10001000, 0x1000, tnrx::platform::Protection::ReadOnly));
    EXPECT_EQ(search(m, {'A', 'B', 'C', 'D'}, 0x0F000000, 0x11000000),
              (std::vector<uint32_t>{0x10002010, 0x10005020}));
    ASSERT_TRUE(m.space().protect(0x10002000, 0x1000, tnrx::platform::Protection::NoAccess));
    EXPECT_EQ(search(m, {'A', 'B', 'C', 'D'}, 0x0F000000, 0x11000000), (std::vector<uint32_t>{0x10005020}));
}

// Against a plain scan over random data with a small alphabet (many partial matches).
TEST(SearchGuestMemory, AgreesWithANaiveScan) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x4000));
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < 0x4000; ++i) m.base[0x10000000 + i] = "abc"[rng() % 3];
    for (size_t len : {1, 2, 3, 5, 7, 12}) {
        // Copying the pattern out of the data guarantees that it occurs at least once, at
        // 0x10002000.
        std::vector<uint8_t> pattern(m.base + 0x10002000, m.base + 0x10002000 + len);
        std::vector<uint32_t> want;
        for (uint32_t a = 0x10000000; a + len <= 0x10004000 && want.size() < 1000; ++a)
            if (std::memcmp(m.base + a, pattern.data(), len) == 0) want.push_back(a);
        EXPECT_EQ(search(m, pattern, 0x10000000, 0x10004000, 1000), want) << len;
    }
}

TEST(SearchGuestMemory, ReachesTheTopOfTheSpace) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0xFFFFF000, 0x1000));
    std::memcpy(m.base + 0xFFFFFFFCu, "TAIL", 4);
    EXPECT_EQ(search(m, {'T', 'A', 'I', 'L'}, 0xFFFF0000, 0xFFFFFFFF).size(), 0u);  // end is exclusive
    // These three bytes end at 0xFFFFFFFE, just below the exclusive end. The byte at 0xFFFFFFFF
    // stays out of reach because a 32-bit end cannot express 2^32.
    EXPECT_EQ(search(m, {'T', 'A', 'I'}, 0xFFFF0000, 0xFFFFFFFF), (std::vector<uint32_t>{0xFFFFFFFC}));
}

}  // namespace
