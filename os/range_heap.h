// RangeHeap: first-fit allocator of sub-ranges of one fixed range of 32-bit guest
// addresses. Bookkeeping lives on the host only; every public call is thread-safe.
// alloc returns 0 when nothing fits; free returns false for anything but a live block.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

namespace tnrx::os {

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
    struct Allocation {
        uint32_t address;
        uint32_t size;
    };
    using FreeMap = std::map<uint32_t, uint32_t>;

    void add_free(uint32_t address, uint32_t size);
    // Places an allocation of size/alignment in one free block; false leaves it as it was.
    bool take(FreeMap::iterator block, uint32_t size, uint32_t alignment, bool from_top,
              uint32_t* out);

    uint32_t base_;
    uint32_t end_;
    FreeMap free_blocks_;                                  // address -> size, merged
    std::unordered_map<uint32_t, Allocation> allocations_;  // by address
    mutable std::recursive_mutex lock_;
};

}  // namespace tnrx::os
