// RangeHeap: first-fit allocator of sub-ranges of one fixed range of 32-bit guest
// addresses. Bookkeeping lives on the host only; every public call is thread-safe.
// alloc returns 0 when nothing fits; free returns false for anything but a live block.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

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

namespace range_heap_detail {

// Keeps in every node of the free tree the largest block size of its subtree, so that
// first fit skips whole subtrees of blocks too small to hold the request.
template <class NodeCItr, class NodeItr, class CmpFn, class Alloc>
struct LargestBlockUpdate {
    using metadata_type = uint32_t;

    void operator()(NodeItr node, NodeCItr end) {
        uint32_t largest = (*node)->second;
        NodeItr left = node.get_l_child();
        NodeItr right = node.get_r_child();
        if (left != end) largest = std::max(largest, left.get_metadata());
        if (right != end) largest = std::max(largest, right.get_metadata());
        const_cast<metadata_type&>(node.get_metadata()) = largest;
    }

    virtual NodeCItr node_begin() const = 0;
    virtual NodeCItr node_end() const = 0;
    virtual ~LargestBlockUpdate() = default;
};

}  // namespace range_heap_detail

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
    // Free blocks, address -> size, ordered by address; sizes never change in place (the
    // subtree maxima would go stale), a merged block is erased and inserted anew.
    using FreeMap = __gnu_pbds::tree<uint32_t, uint32_t, std::less<uint32_t>,
                                     __gnu_pbds::rb_tree_tag,
                                     range_heap_detail::LargestBlockUpdate>;

    void add_free(uint32_t address, uint32_t size);
    // Places an allocation of size/alignment in one free block; false leaves it as it was.
    bool take(FreeMap::iterator block, uint32_t size, uint64_t alignment, bool from_top,
              uint32_t* out);
    // The lowest block at or above `from` / the highest block below `below` whose size is
    // at least size, else end(): no smaller block can hold the request.
    FreeMap::iterator lowest_at_least(uint64_t from, uint32_t size);
    FreeMap::iterator highest_at_least(uint64_t below, uint32_t size);

    uint32_t base_;
    uint32_t end_;
    FreeMap free_blocks_;                                  // merged: no two touch
    std::unordered_map<uint32_t, Allocation> allocations_;  // by address
    mutable std::recursive_mutex lock_;
};

}  // namespace tnrx::os
