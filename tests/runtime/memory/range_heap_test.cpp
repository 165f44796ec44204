/*
 * Checks a heap that hands out address ranges from an interval and keeps its bookkeeping outside
 * that interval, so no memory needs to exist at the addresses used. A positive or zero alignment
 * takes the lowest fitting place, a negative one the highest, and 0 from alloc means failure.
 * Small heaps with hand-computed addresses come first, then a long random run against a
 * byte-by-byte model, and last several threads sharing one heap.
 */
#include "runtime/memory/range_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

using tnrx::os::RangeHeap;

namespace {

TEST(RangeHeap, BottomAndTopAllocationsOnSmallHeap) {
    RangeHeap heap(0x1000, 0x2000);
    EXPECT_EQ(heap.alloc(1, 0), 0x1000u);
    EXPECT_EQ(heap.size_of(0x1000), 4u);
    // From the top, 0x2000 - 16 is 0x1FF0, which rounds down to 0x1FC0 for alignment 64. The 0x30
    // bytes above the block remain free.
    EXPECT_EQ(heap.alloc(16, -64), 0x1FC0u);
    EXPECT_EQ(heap.size_of(0x1FC0), 16u);
    EXPECT_EQ(heap.total_free(), 0x1000u - 4 - 16);
    // Zero size still takes a 4-byte block, placed right after the first one.
    EXPECT_EQ(heap.alloc(0, 4), 0x1004u);
    EXPECT_EQ(heap.size_of(0x1004), 4u);
}

TEST(RangeHeap, FreeingInEitherOrderMergesBackToOneBlock) {
    for (bool low_first : {true, false}) {
        RangeHeap heap(0x1000, 0x2000);
        uint32_t low = heap.alloc(1, 0);
        uint32_t high = heap.alloc(16, -64);
        ASSERT_TRUE(heap.free(low_first ? low : high));
        ASSERT_TRUE(heap.free(low_first ? high : low));
        EXPECT_EQ(heap.total_free(), 0x1000u);
        // Only one block of the full size can satisfy this.
        EXPECT_EQ(heap.largest_free(4), 0x1000u);
        EXPECT_EQ(heap.alloc(0x1000, 4), 0x1000u);
    }
}

TEST(RangeHeap, BadFreesChangeNothing) {
    RangeHeap heap(0x1000, 0x2000);
    uint32_t block = heap.alloc(32, 4);
    uint32_t before = heap.total_free();
    // Only the exact start of a live block identifies it; an address within the block is refused
    // and has size 0.
    EXPECT_FALSE(heap.free(block + 4));  // inside the block
    EXPECT_FALSE(heap.free(0x5000));     // outside the heap
    EXPECT_EQ(heap.size_of(block + 4), 0u);
    EXPECT_EQ(heap.total_free(), before);
    EXPECT_TRUE(heap.free(block));
    EXPECT_FALSE(heap.free(block));  // second free
    EXPECT_EQ(heap.size_of(block), 0u);
    EXPECT_EQ(heap.total_free(), 0x1000u);
}

TEST(RangeHeap, LargestFreeHonoursAlignment) {
    RangeHeap heap(0x1010, 0x2000);
    // The start 0x1010 rounds up to 0x1040, and the bytes skipped by the rounding do not count.
    EXPECT_EQ(heap.largest_free(64), 0x2000u - 0x1040u);
    EXPECT_EQ(heap.largest_free(-64), 0x2000u - 0x1040u);  // the sign is ignored
    EXPECT_EQ(heap.largest_free(0), 0x2000u - 0x1010u);
    // The first multiple of 0x4000 at or above the start lies past the end, so nothing is usable.
    EXPECT_EQ(heap.largest_free(0x4000), 0u);
}

TEST(RangeHeap, EmptyOrInvertedRangeRefusesEverything) {
    // With the end below the base, an unsigned end - base would wrap to a huge size; such a heap
    // must act as empty.
    for (auto [base, end] : {std::pair<uint32_t, uint32_t>{0x2000, 0x2000}, {0x3000, 0x2000}}) {
        RangeHeap heap(base, end);
        EXPECT_EQ(heap.alloc(4, 4), 0u);
        EXPECT_EQ(heap.alloc(4, -4), 0u);
        EXPECT_EQ(heap.total_free(), 0u);
        EXPECT_EQ(heap.largest_free(4), 0u);
    }
}

TEST(RangeHeap, SizesThatWouldWrapWhenRoundedFail) {
    RangeHeap heap(0x1000, 0x2000);
    // Rounding up to a multiple of 4 adds 3, and 0xFFFFFFFD + 3 wraps to 0 in 32 bits, which could
    // pass for a tiny request.
    EXPECT_EQ(heap.alloc(0xFFFFFFFDu, 4), 0u);
    EXPECT_EQ(heap.alloc(0xFFFFFFFFu, -4), 0u);
    EXPECT_EQ(heap.total_free(), 0x1000u);
}

// Alignment of INT32_MIN has magnitude 2^31; it must not overflow or become "4".
TEST(RangeHeap, MinimumIntAlignmentMeansTwoToTheThirtyFirst) {
    RangeHeap low(0x1000, 0x2000);
    EXPECT_EQ(low.alloc(16, INT_MIN), 0u);
    EXPECT_EQ(low.largest_free(INT_MIN), 0u);

    RangeHeap across(0x7FFFFF00, 0x80000100);
    // The only multiple of 2^31 inside this heap is 0x80000000, with 0x100 bytes between it and
    // the end.
    EXPECT_EQ(across.largest_free(INT_MIN), 0x100u);
    EXPECT_EQ(across.alloc(16, INT_MIN), 0x80000000u);
    EXPECT_EQ(across.total_free(), 0x200u - 16);
}

// A heap at the very top of the address space: aligning up must not wrap to address 0.
TEST(RangeHeap, AlignmentNearTopOfAddressSpaceDoesNotWrap) {
    RangeHeap heap(0xFFFFFF00u, 0xFFFFFFFFu);
    EXPECT_EQ(heap.alloc(0x10, 0x100), 0xFFFFFF00u);
    // The free space now starts at 0xFFFFFF10, and rounding that up to 0x100 gives 2^32, which is
    // 0 in 32 bits.
    EXPECT_EQ(heap.alloc(0x10, 0x100), 0u);
    EXPECT_EQ(heap.largest_free(0x100), 0u);
    // From 0xFFFFFF10 to the end are 0xEF bytes, rounded down to whole words.
    EXPECT_EQ(heap.largest_free(4), 0xECu);
    // From the top: the last whole word below the end.
    EXPECT_EQ(heap.alloc(4, -4), 0xFFFFFFF8u);
}

// A free block large enough for the size but not once aligned is passed over for the
// next one, from the bottom and from the top alike.
TEST(RangeHeap, BlockTooSmallOnceAlignedIsPassedOver) {
    RangeHeap heap(0x1000, 0x2000);
    const uint32_t low = heap.alloc(0x10, 4);        // 0x1000
    const uint32_t hole = heap.alloc(0x40, 4);       // 0x1010..0x1050
    ASSERT_NE(heap.alloc(0x10, 4), 0u);              // 0x1050..0x1060
    const uint32_t top = heap.alloc(0x10, -4);       // 0x1FF0..0x2000
    const uint32_t top_hole = heap.alloc(0x44, -4);  // 0x1FAC..0x1FF0
    ASSERT_NE(heap.alloc(0x10, -4), 0u);             // 0x1F9C..0x1FAC
    ASSERT_EQ(low, 0x1000u);
    ASSERT_EQ(top, 0x1FF0u);
    ASSERT_TRUE(heap.free(hole));
    ASSERT_TRUE(heap.free(top_hole));
    struct Case {
        uint32_t size;
        int32_t alignment;
        uint32_t expected;
    };
    // The free runs are 0x1010..0x1050, 0x1060..0x1F9C and 0x1FAC..0x1FF0. Size 0x40 at alignment
    // 64 would span 0x1040..0x1080 in the first run, so it moves to 0x1080, while size 0x10 just
    // fits at 0x1040. From the top, 0x1FF0 - 0x40 rounds down to 0x1F80, below the last run's
    // start, so the middle run gives 0x1F40.
    for (Case c : {Case{0x40, 64, 0x1080}, Case{0x20, 64, 0x1080}, Case{0x10, 64, 0x1040},
                   Case{0x40, -64, 0x1F40}, Case{0x38, -32, 0x1F60}, Case{0x30, -16, 0x1FC0}}) {
        const uint32_t got = heap.alloc(c.size, c.alignment);
        EXPECT_EQ(got, c.expected) << std::hex << c.size << " " << c.alignment;
        // Giving the block back lets each case meet the same layout.
        heap.free(got);
    }
}

// A byte map of the range, with first fit computed directly over maximal free runs.
class Model {
public:
    Model(uint32_t base, uint32_t end) : base_(base), owner_(end - base, 0) {}

    // Widening to 64 bits before negating keeps INT32_MIN in range. Magnitudes below 5 become 4;
    // larger ones must be powers of two, because the callers turn them into masks.
    static uint32_t norm_align(int32_t al) {
        int64_t m = al < 0 ? -int64_t{al} : al;
        return m < 5 ? 4u : static_cast<uint32_t>(m);
    }
    // Rounds up to a multiple of 4, so 5 becomes 8. This holds up to 0xFFFFFFFC; the random run
    // asks for less than 700.
    static uint32_t norm_size(uint32_t s) { return s == 0 ? 4 : (s + 3) & ~3u; }

    // Maximal free runs as [start, end) guest addresses in ascending order.
    std::vector<std::pair<uint64_t, uint64_t>> runs() const {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        size_t i = 0;
        while (i < owner_.size()) {
            if (owner_[i]) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < owner_.size() && !owner_[j]) ++j;
            out.emplace_back(base_ + i, base_ + j);
            i = j;
        }
        return out;
    }

    // Predicts the exact address, not just success: the first run that fits going upwards for
    // alignment 0 or more, going downwards for a negative one. Returns 0 when no run fits.
    uint32_t expected_alloc(uint32_t size, int32_t alignment) const {
        uint64_t s = norm_size(size);
        uint64_t al = norm_align(alignment);
        auto r = runs();
        if (alignment >= 0) {
            for (auto [a, b] : r) {
                uint64_t d = (a + al - 1) & ~(al - 1);
                if (d + s <= b) return static_cast<uint32_t>(d);
            }
        } else {
            for (auto it = r.rbegin(); it != r.rend(); ++it) {
                auto [a, b] = *it;
                // Without this test the unsigned b - s below would wrap for a run shorter than the
                // request.
                if (b < s) continue;
                uint64_t d = (b - s) & ~(al - 1);
                if (d >= a) return static_cast<uint32_t>(d);
            }
        }
        return 0;
    }

    uint32_t expected_largest(int32_t alignment) const {
        uint64_t al = norm_align(alignment);
        uint64_t best = 0;
        for (auto [a, b] : runs()) {
            uint64_t f = (a + al - 1) & ~(al - 1);
            if (f < b) best = std::max(best, (b - f) & ~uint64_t{3});
        }
        return static_cast<uint32_t>(best);
    }

    // Sets the owner of every byte of a block. A nonzero id requires each byte to be free
    // beforehand, which catches overlaps; id 0 releases the bytes and makes the check compare each
    // with itself.
    void mark(uint32_t address, uint32_t size, int id) {
        for (uint32_t k = 0; k < size; ++k) {
            ASSERT_EQ(owner_[address - base_ + k], id == 0 ? owner_[address - base_ + k] : 0)
                << "overlap at " << std::hex << address + k;
            owner_[address - base_ + k] = id;
        }
    }

    uint32_t free_bytes() const {
        uint32_t n = 0;
        for (int o : owner_) n += o == 0;
        return n;
    }

private:
    // Held in 64 bits so that run ends and rounded-up starts cannot wrap at 2^32.
    uint64_t base_;
    // One entry per byte of the range: 0 when free, otherwise the id of the block covering it.
    std::vector<int> owner_;
};

TEST(RangeHeap, RandomisedAgainstByteModel) {
    constexpr uint32_t kBase = 0x10010;  // deliberately not 64-aligned
    constexpr uint32_t kEnd = 0x14000;
    RangeHeap heap(kBase, kEnd);
    Model model(kBase, kEnd);
    std::mt19937 rng(12345);
    struct Live {
        uint32_t address, size;
        int id;
    };
    std::vector<Live> live;
    const int32_t alignments[] = {0, 1, 4, 8, 16, 32, 64, 256, -4, -16, -64, -128};
    int next_id = 1;

    for (int step = 0; step < 6000; ++step) {
        bool do_alloc = live.empty() || rng() % 100 < 55;
        if (do_alloc) {
            // A quarter of the requests are 0 to 7 bytes, to exercise zero sizes and rounding; the
            // rest go up to 699.
            uint32_t size = rng() % 4 == 0 ? rng() % 8 : rng() % 700;
            int32_t al = alignments[rng() % std::size(alignments)];
            uint32_t expected = model.expected_alloc(size, al);
            uint32_t got = heap.alloc(size, al);
            ASSERT_EQ(got, expected) << "step " << step << " size " << size << " al " << al;
            if (got != 0) {
                uint32_t s = Model::norm_size(size);
                ASSERT_EQ(got % Model::norm_align(al), 0u);
                ASSERT_EQ(heap.size_of(got), s);
                model.mark(got, s, next_id);
                live.push_back({got, s, next_id++});
            }
        } else {
            size_t pick = rng() % live.size();
            Live victim = live[pick];
            live.erase(live.begin() + pick);
            // A free four bytes into the block must fail. In a 4-byte block that address is
            // already past its end and may start a neighbour, so address 0 is tried instead.
            ASSERT_FALSE(
                heap.free(victim.address + 4 < victim.address + victim.size ? victim.address + 4 : 0));
            ASSERT_TRUE(heap.free(victim.address));
            model.mark(victim.address, victim.size, 0);
        }
        ASSERT_EQ(heap.total_free(), model.free_bytes());
        if (step % 16 == 0) {
            for (int32_t al : {4, 64, -256}) ASSERT_EQ(heap.largest_free(al), model.expected_largest(al));
        }
    }
    for (const Live& l : live) ASSERT_TRUE(heap.free(l.address));
    EXPECT_EQ(heap.total_free(), kEnd - kBase);
    EXPECT_EQ(heap.largest_free(4), kEnd - kBase);
    // Succeeds only if all the freed blocks have merged back into one.
    EXPECT_EQ(heap.alloc(kEnd - kBase, 4), kBase);
}

// One heap shared by several threads: every block handed out is disjoint from the others
// and the heap is whole again when all are freed.
TEST(RangeHeap, ConcurrentAllocAndFreeKeepBlocksDisjoint) {
    constexpr uint32_t kBase = 0x100000, kEnd = 0x200000;
    RangeHeap heap(kBase, kEnd);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> kept(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own generator and writes only its own element of kept, so the heap
        // is the only object they contend for.
        threads.emplace_back([&heap, &kept, t] {
            std::mt19937 rng(t);
            std::vector<std::pair<uint32_t, uint32_t>> live;
            for (int i = 0; i < 3000; ++i) {
                // At most 64 blocks of up to 260 bytes are live per thread, 66560 bytes over four
                // threads, far below the 1 MB range.
                if (live.size() < 64 && rng() % 3 != 0) {
                    uint32_t size = 4 + rng() % 256;
                    int32_t al = rng() % 2 ? 16 : -32;
                    // Stores the rounded size the heap reports, since the overlap check needs the
                    // bytes really taken.
                    if (uint32_t a = heap.alloc(size, al)) live.emplace_back(a, heap.size_of(a));
                } else if (!live.empty()) {
                    EXPECT_TRUE(heap.free(live.back().first));
                    live.pop_back();
                }
            }
            kept[t] = live;
        });
    }
    for (auto& th : threads) th.join();
    std::vector<std::pair<uint32_t, uint32_t>> all;
    for (auto& v : kept) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) {
        // After sorting by address, comparing neighbours is enough to find an overlap; equality is
        // allowed because blocks may touch.
        EXPECT_LE(all[i - 1].first + all[i - 1].second, all[i].first);
    }
    for (auto& [address, size] : all) EXPECT_TRUE(heap.free(address));
    EXPECT_EQ(heap.total_free(), kEnd - kBase);
    EXPECT_EQ(heap.largest_free(4), kEnd - kBase);
}

}  // namespace
