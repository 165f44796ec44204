#include "os/range_heap.h"

namespace tnrx::os {

namespace {

// Sizes are rounded up to a multiple of 4 (0 -> 4); false when rounding would pass 2^32 - 1.
bool normalise_size(uint32_t size, uint32_t* out) {
    if (size > 0xFFFFFFFCu) return false;
    *out = size == 0 ? 4u : (size + 3u) & ~3u;
    return true;
}

// |alignment| taken in 64 bits so that INT32_MIN gives 0x80000000 instead of overflowing.
uint32_t normalise_alignment(int32_t alignment) {
    int64_t magnitude = alignment < 0 ? -int64_t{alignment} : int64_t{alignment};
    return magnitude < 5 ? 4u : static_cast<uint32_t>(magnitude);
}

// Masking with -alignment (alignments are powers of two), kept 64 bits wide so that an
// address aligned past 2^32 stays past it instead of wrapping to a low address.
uint64_t align_mask(uint32_t alignment) {
    return static_cast<uint64_t>(-static_cast<int64_t>(alignment));
}

}  // namespace

RangeHeap::RangeHeap(uint32_t base, uint32_t end) : base_(base), end_(end) {
    if (base < end) free_blocks_.emplace(base, end - base);
}

uint32_t RangeHeap::alloc(uint32_t size, int32_t alignment) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t s = 0;
    if (!normalise_size(size, &s)) return 0;
    uint32_t al = normalise_alignment(alignment);
    uint32_t result = 0;
    if (alignment >= 0) {
        for (auto it = free_blocks_.begin(); it != free_blocks_.end(); ++it) {
            if (take(it, s, al, false, &result)) return result;
        }
    } else {
        for (auto it = free_blocks_.end(); it != free_blocks_.begin();) {
            --it;
            if (take(it, s, al, true, &result)) return result;
        }
    }
    return 0;
}

bool RangeHeap::take(FreeMap::iterator block, uint32_t size, uint32_t alignment, bool from_top,
                     uint32_t* out) {
    // 64-bit arithmetic: no candidate address or end may wrap past 2^32.
    const uint64_t a = block->first;
    const uint64_t b = a + block->second;
    const uint64_t mask = align_mask(alignment);
    uint64_t d;
    if (from_top) {
        if (b < size) return false;
        d = (b - size) & mask;
    } else {
        d = (a + alignment - 1) & mask;
    }
    const uint64_t d_end = d + size;
    if (d < a || d_end > 0xFFFFFFFFull || d_end > b) return false;

    free_blocks_.erase(block);
    if (a < d) add_free(static_cast<uint32_t>(a), static_cast<uint32_t>(d - a));
    if (d_end < b) add_free(static_cast<uint32_t>(d_end), static_cast<uint32_t>(b - d_end));
    const uint32_t address = static_cast<uint32_t>(d);
    allocations_[address] = Allocation{address, size};
    *out = address;
    return true;
}

void RangeHeap::add_free(uint32_t address, uint32_t size) {
    auto it = free_blocks_.emplace(address, size).first;
    auto next = std::next(it);
    if (next != free_blocks_.end() && uint64_t{it->first} + it->second == next->first) {
        it->second += next->second;
        free_blocks_.erase(next);
    }
    if (it != free_blocks_.begin()) {
        auto prev = std::prev(it);
        if (uint64_t{prev->first} + prev->second == it->first) {
            prev->second += it->second;
            free_blocks_.erase(it);
        }
    }
}

bool RangeHeap::free(uint32_t address) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = allocations_.find(address);
    if (it == allocations_.end()) return false;
    add_free(it->second.address, it->second.size);
    allocations_.erase(it);
    return true;
}

uint32_t RangeHeap::size_of(uint32_t address) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = allocations_.find(address);
    return it == allocations_.end() ? 0 : it->second.size;
}

uint32_t RangeHeap::total_free() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t total = 0;
    for (const auto& [address, size] : free_blocks_) total += size;
    return total;
}

uint32_t RangeHeap::largest_free(int32_t alignment) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const uint32_t al = normalise_alignment(alignment);
    const uint64_t mask = align_mask(al);
    uint32_t best = 0;
    for (const auto& [address, size] : free_blocks_) {
        const uint64_t block_end = uint64_t{address} + size;
        const uint64_t f = (uint64_t{address} + al - 1) & mask;
        if (f < block_end) {
            const uint32_t candidate = static_cast<uint32_t>((block_end - f) & ~uint64_t{3});
            if (candidate > best) best = candidate;
        }
    }
    return best;
}

}  // namespace tnrx::os
