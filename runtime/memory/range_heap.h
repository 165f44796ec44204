// RangeHeap: first-fit allocator of sub-ranges of one fixed range of 32-bit guest
// addresses. Bookkeeping lives on the host only; every public call is thread-safe.
// alloc returns 0 when nothing fits; free returns false for anything but a live block.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace tnrx::os {

// Alignment as the guest's heaps take it: |alignment|, raised to 4 when below 5, taken in
// 64 bits so that INT32_MIN gives 2^31 instead of overflowing.
inline uint64_t heap_alignment(int32_t alignment) {
    const int64_t magnitude = alignment < 0 ? -int64_t{alignment} : int64_t{alignment};
    return magnitude < 5 ? 4 : static_cast<uint64_t>(magnitude);
}

// Masking with -alignment (alignments are powers of two), 64 bits wide so that an address
// aligned past 2^32 stays past it instead of wrapping to a low address.
inline uint64_t heap_align_mask(uint64_t alignment) {
    return static_cast<uint64_t>(-static_cast<int64_t>(alignment));
}

class RangeHeap {
public:
    // An empty range (end <= base) refuses every allocation.
    RangeHeap(uint32_t base, uint32_t end);

    RangeHeap(const RangeHeap&) = delete;
    RangeHeap& operator=(const RangeHeap&) = delete;

    // Size rounded up to a multiple of 4 (0 -> 4); |alignment| below 5 means 4, a negative
    // alignment places the block at the top of the highest free block that fits.
    uint32_t alloc(uint32_t size, int32_t alignment);
    bool free(uint32_t address);
    // Size of the live allocation starting exactly at address, else 0.
    uint32_t size_of(uint32_t address) const;
    // Sum of the free blocks' sizes (modulo 2^32).
    uint32_t total_free() const;
    // Largest size an allocation with |alignment| could be given now (multiple of 4).
    uint32_t largest_free(int32_t alignment) const;

    uint32_t base() const { return base_; }
    uint32_t end() const { return end_; }

private:
    // Free blocks in address order, cut into runs of at most 2 * kRun blocks, each with the
    // largest size it holds: first fit skips whole runs too small for the request, and a
    // change moves at most one run's entries. No two free blocks touch (merged on free).
    static constexpr size_t kRun = 64;
    struct Block {
        uint32_t address;
        uint32_t size;
    };
    struct Run {
        uint32_t largest = 0;
        std::vector<Block> blocks;  // never empty while the run exists
    };
    // Live allocations: open addressing with linear probing, keyed by address (a multiple
    // of 4, so the all-ones word marks an empty slot).
    struct Slot {
        uint32_t address;
        uint32_t size;
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    void add_free(uint32_t address, uint32_t size);
    // Places an allocation of size/alignment in block `index` of run `run`; false leaves it
    // as it was.
    bool take(size_t run, size_t index, uint32_t size, uint64_t alignment, bool from_top, uint32_t* out);
    void refresh_largest(size_t run);
    void split_if_full(size_t run);
    void erase_block(size_t run, size_t index);

    Slot* find_slot(uint32_t address);
    const Slot* find_slot(uint32_t address) const;
    void insert_allocation(uint32_t address, uint32_t size);
    void erase_allocation(Slot* slot);

    uint32_t base_;
    uint32_t end_;
    std::vector<Run> runs_;
    std::vector<Slot> slots_;  // power-of-two count, at most half full
    size_t live_ = 0;
    mutable std::recursive_mutex lock_;
};

}  // namespace tnrx::os
