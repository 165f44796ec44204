/*
 * Hands out address ranges between a base and an end, keeping its records on the host side and
 * never touching the memory itself. Free blocks live in an address-ordered tree that also knows
 * the largest block in each subtree, so alloc can skip parts that are too small. alloc finds a
 * candidate, take carves the range out and gives the leftovers back through add_free, and free
 * returns a range the same way. add_free merges neighbours, so no two free blocks ever touch. A
 * recursive mutex covers each public operation.
 */
#include "os/range_heap.h"

#include <iterator>

namespace tnrx::os {

namespace {

// Sizes are rounded up to a multiple of 4 (0 -> 4); false when rounding would pass 2^32 - 1.
bool normalise_size(uint32_t size, uint32_t* out) {
    if (size > 0xFFFFFFFCu) return false;
    *out = size == 0 ? 4u : (size + 3u) & ~3u;
    return true;
}

// Descents over the free tree's nodes, pruned by each subtree's largest block.
template <class Node>
Node lowest_node(Node node, Node end, uint64_t from, uint32_t size) {
    // A subtree whose largest block is too small is dropped whole. If this node lies below from,
    // so does its left side, and just the right is left to search. Otherwise the left side goes
    // first, as it holds the lower addresses.
    while (node != end && node.get_metadata() >= size) {
        if ((*node)->first >= from) {
            Node left = lowest_node(node.get_l_child(), end, from, size);
            if (left != end) return left;
            if ((*node)->second >= size) return node;
        }
        node = node.get_r_child();
    }
    return end;
}

template <class Node>
Node highest_node(Node node, Node end, uint64_t below, uint32_t size) {
    // The mirror of lowest_node: the right side is tried first, and a node at or above the limit
    // rules out its right side.
    while (node != end && node.get_metadata() >= size) {
        if ((*node)->first < below) {
            Node right = highest_node(node.get_r_child(), end, below, size);
            if (right != end) return right;
            if ((*node)->second >= size) return node;
        }
        node = node.get_l_child();
    }
    return end;
}

}  // namespace

RangeHeap::RangeHeap(uint32_t base, uint32_t end) : base_(base), end_(end) {
    // A heap whose end is not above its base starts with no free block, so every alloc gives 0.
    if (base < end) free_blocks_.insert({base, end - base});
}

uint32_t RangeHeap::alloc(uint32_t size, int32_t alignment) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t s = 0;
    if (!normalise_size(size, &s)) return 0;
    const uint64_t al = heap_alignment(alignment);
    uint32_t result = 0;
    // First fit over the blocks in address order; a block smaller than s never fits, so
    // only the blocks that could are visited.
    if (alignment >= 0) {
        // A block can be big enough and still fail once its start is aligned, so the search goes
        // on just past it. A failed take leaves the tree alone, which keeps it->first valid; the
        // step is done in 64 bits so that it cannot wrap.
        for (auto it = lowest_at_least(0, s); it != free_blocks_.end();
             it = lowest_at_least(uint64_t{it->first} + 1, s)) {
            if (take(it, s, al, false, &result)) return result;
        }
    } else {
        // A negative alignment allocates from the top. The search starts at 2^32, above every
        // possible block address.
        for (auto it = highest_at_least(uint64_t{1} << 32, s); it != free_blocks_.end();
             it = highest_at_least(it->first, s)) {
            if (take(it, s, al, true, &result)) return result;
        }
    }
    return 0;
}

RangeHeap::FreeMap::iterator RangeHeap::lowest_at_least(uint64_t from, uint32_t size) {
    auto end = free_blocks_.node_end();
    auto node = lowest_node(free_blocks_.node_begin(), end, from, size);
    return node == end ? free_blocks_.end() : *node;
}

RangeHeap::FreeMap::iterator RangeHeap::highest_at_least(uint64_t below, uint32_t size) {
    auto end = free_blocks_.node_end();
    auto node = highest_node(free_blocks_.node_begin(), end, below, size);
    return node == end ? free_blocks_.end() : *node;
}

bool RangeHeap::take(FreeMap::iterator block, uint32_t size, uint64_t alignment, bool from_top,
                     uint32_t* out) {
    // 64-bit arithmetic: no candidate address or end may wrap past 2^32.
    const uint64_t a = block->first;
    const uint64_t b = a + block->second;
    const uint64_t mask = heap_align_mask(alignment);
    uint64_t d;
    if (from_top) {
        if (b < size) return false;
        // For size 0x30 and alignment 0x20, a block from 0x1004 to 0x2000 gives 0x1FD0 rounded
        // down to 0x1FC0 from the top, or 0x1004 rounded up to 0x1020 from the bottom.
        d = (b - size) & mask;
    } else {
        d = (a + alignment - 1) & mask;
    }
    const uint64_t d_end = d + size;
    // Rounding down may land before the block and rounding up may push the end past it; both mean
    // that this block does not fit.
    if (d < a || d_end > 0xFFFFFFFFull || d_end > b) return false;

    // The old block must go before the leftovers come in: a leading piece has the same key, and
    // its insertion would be ignored.
    free_blocks_.erase(block);
    if (a < d) add_free(static_cast<uint32_t>(a), static_cast<uint32_t>(d - a));
    if (d_end < b) add_free(static_cast<uint32_t>(d_end), static_cast<uint32_t>(b - d_end));
    const uint32_t address = static_cast<uint32_t>(d);
    allocations_[address] = Allocation{address, size};
    *out = address;
    return true;
}

// The range must not overlap a free block. With 0x100 and 0x140 free, 0x20 bytes each, adding 0x20
// bytes at 0x120 first takes in the upper block, then the lower, and stores one block of 0x60 at
// 0x100.
void RangeHeap::add_free(uint32_t address, uint32_t size) {
    // Neighbours are merged before the insertion: a stored size never changes in place.
    auto next = free_blocks_.lower_bound(address);
    if (next != free_blocks_.end() && uint64_t{address} + size == next->first) {
        size += next->second;
        next = free_blocks_.erase(next);
    }
    if (next != free_blocks_.begin()) {
        auto prev = std::prev(next);
        if (uint64_t{prev->first} + prev->second == address) {
            address = prev->first;
            size += prev->second;
            free_blocks_.erase(prev);
        }
    }
    free_blocks_.insert({address, size});
}

bool RangeHeap::free(uint32_t address) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = allocations_.find(address);
    // Just the exact start of a live allocation is accepted; an address inside one, or one already
    // freed, changes nothing and gives false.
    if (it == allocations_.end()) return false;
    add_free(it->second.address, it->second.size);
    allocations_.erase(it);
    return true;
}

uint32_t RangeHeap::size_of(uint32_t address) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = allocations_.find(address);
    // This is the rounded size: a request for 5 bytes reports 8.
    return it == allocations_.end() ? 0 : it->second.size;
}

uint32_t RangeHeap::total_free() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The blocks are disjoint and lie within the heap, so the sum fits in 32 bits.
    uint32_t total = 0;
    for (const auto& [address, size] : free_blocks_) total += size;
    return total;
}

uint32_t RangeHeap::largest_free(int32_t alignment) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const uint64_t al = heap_alignment(alignment);
    const uint64_t mask = heap_align_mask(al);
    uint32_t best = 0;
    for (const auto& [address, size] : free_blocks_) {
        const uint64_t block_end = uint64_t{address} + size;
        // Counts what is left after the first aligned address: a block from 0x1004 to 0x1040 with
        // alignment 0x20 offers 0x20 bytes, not 0x3C. A block with no aligned address inside is
        // passed over.
        const uint64_t f = (uint64_t{address} + al - 1) & mask;
        if (f < block_end) {
            const uint32_t candidate = static_cast<uint32_t>((block_end - f) & ~uint64_t{3});
            if (candidate > best) best = candidate;
        }
    }
    return best;
}

}  // namespace tnrx::os
