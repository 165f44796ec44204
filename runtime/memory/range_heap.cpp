/*
 * Hands out and takes back address ranges within one span, doing only the bookkeeping and never
 * touching the memory at those addresses. Free space is a list of blocks in address order, cut
 * into runs that cache their largest block, while live allocations sit in a hash table from
 * address to size. An allocation carves its piece out of a free block and records it in the table;
 * freeing looks the size up there, drops the entry and merges the range with free neighbours it
 * touches. The public calls hold one mutex throughout, and the helpers that change runs or slots
 * rely on it.
 */
#include "runtime/memory/range_heap.h"

#include <algorithm>

namespace tnrx::os {

namespace {

// Sizes are rounded up to a multiple of 4 (0 -> 4); false when rounding would pass 2^32 - 1.
bool normalise_size(uint32_t size, uint32_t* out) {
    // 0xFFFFFFFC is the largest multiple of 4 in 32 bits; adding 3 to anything above it would wrap
    // to a tiny size.
    if (size > 0xFFFFFFFCu) return false;
    *out = size == 0 ? 4u : (size + 3u) & ~3u;
    return true;
}

// The mask is the table size minus one, which picks a valid slot only while the size is a power of
// two. The two low address bits are dropped before mixing.
size_t slot_hash(uint32_t address, size_t mask) {
    return size_t((uint64_t{address >> 2} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

// The whole span starts as one free block; an empty or reversed span leaves no runs, so alloc
// returns 0. The table starts at 64 slots and only doubles, which keeps its size a power of two.
RangeHeap::RangeHeap(uint32_t base, uint32_t end) : base_(base), end_(end), slots_(64, Slot{kEmpty, 0}) {
    if (base < end) runs_.push_back(Run{end - base, {Block{base, end - base}}});
}

uint32_t RangeHeap::alloc(uint32_t size, int32_t alignment) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t s = 0;
    if (!normalise_size(size, &s)) return 0;
    const uint64_t al = heap_alignment(alignment);
    uint32_t result = 0;
    // First fit over the blocks in address order (descending for a negative alignment);
    // runs and blocks smaller than s never fit, so only the others are tried.
    if (alignment >= 0) {
        for (size_t r = 0; r < runs_.size(); ++r) {
            if (runs_[r].largest < s) continue;
            const std::vector<Block>& blocks = runs_[r].blocks;
            for (size_t i = 0; i < blocks.size(); ++i) {
                // A block that is large enough can still fail once alignment is applied, so the
                // scan goes on. take changes the lists only when it succeeds, and the return
                // follows at once, so the blocks reference is never used after a change.
                if (blocks[i].size >= s && take(r, i, s, al, false, &result)) return result;
            }
        }
    } else {
        for (size_t r = runs_.size(); r-- > 0;) {
            if (runs_[r].largest < s) continue;
            const std::vector<Block>& blocks = runs_[r].blocks;
            for (size_t i = blocks.size(); i-- > 0;) {
                if (blocks[i].size >= s && take(r, i, s, al, true, &result)) return result;
            }
        }
    }
    return 0;
}

// Places size bytes at the lowest aligned address of the block, or the highest when from_top is
// set. With block [0x1010, 0x1110), size 0x20 and alignment 0x40, the bottom choice is 0x1040,
// leaving [0x1010, 0x1040) and [0x1060, 0x1110); the top choice is 0x10C0.
bool RangeHeap::take(size_t run, size_t index, uint32_t size, uint64_t alignment, bool from_top,
                     uint32_t* out) {
    // 64-bit arithmetic: no candidate address or end may wrap past 2^32.
    std::vector<Block>& blocks = runs_[run].blocks;
    const uint64_t a = blocks[index].address;
    const uint64_t b = a + blocks[index].size;
    const uint64_t mask = heap_align_mask(alignment);
    uint64_t d;
    if (from_top) {
        if (b < size) return false;
        d = (b - size) & mask;
    } else {
        d = (a + alignment - 1) & mask;
    }
    const uint64_t d_end = d + size;
    // Rounding down from the top can land below the block, and rounding up from the bottom can
    // push the end past it. Nothing has been changed yet, so the caller may try another block.
    if (d < a || d_end > 0xFFFFFFFFull || d_end > b) return false;

    // The pieces left on either side stay inside the old block, whose neighbours do not
    // touch it: they replace it in place and merge with nothing.
    const uint32_t old_size = blocks[index].size;
    const bool below = a < d, above = d_end < b;
    if (below && above) {
        blocks[index] = Block{uint32_t(a), uint32_t(d - a)};
        blocks.insert(blocks.begin() + std::ptrdiff_t(index) + 1,
                      Block{uint32_t(d_end), uint32_t(b - d_end)});
    } else if (below) {
        blocks[index] = Block{uint32_t(a), uint32_t(d - a)};
    } else if (above) {
        blocks[index] = Block{uint32_t(d_end), uint32_t(b - d_end)};
    }
    if (!below && !above) {
        erase_block(run, index);
    } else {
        // The cached maximum can only drop if the block just cut was the largest, so other cuts
        // skip the rescan.
        if (old_size == runs_[run].largest) refresh_largest(run);
        split_if_full(run);
    }
    const uint32_t address = static_cast<uint32_t>(d);
    insert_allocation(address, size);
    *out = address;
    return true;
}

void RangeHeap::refresh_largest(size_t run) {
    uint32_t largest = 0;
    for (const Block& b : runs_[run].blocks) largest = std::max(largest, b.size);
    runs_[run].largest = largest;
}

// Caps the cost of inserting into and rescanning a run: at 2 * kRun blocks the upper part becomes
// a new run right after it, which keeps address order across runs.
void RangeHeap::split_if_full(size_t run) {
    if (runs_[run].blocks.size() < 2 * kRun) return;
    Run upper;
    std::vector<Block>& blocks = runs_[run].blocks;
    upper.blocks.assign(blocks.begin() + std::ptrdiff_t(kRun), blocks.end());
    blocks.resize(kRun);
    // Inserting may move the runs, so the blocks reference is dead from here on and the refreshes
    // go by index.
    runs_.insert(runs_.begin() + std::ptrdiff_t(run) + 1, std::move(upper));
    refresh_largest(run);
    refresh_largest(run + 1);
}

void RangeHeap::erase_block(size_t run, size_t index) {
    std::vector<Block>& blocks = runs_[run].blocks;
    const uint32_t old_size = blocks[index].size;
    blocks.erase(blocks.begin() + std::ptrdiff_t(index));
    // An empty run must not stay in the list: add_free reads the first block of the runs it
    // searches.
    if (blocks.empty()) {
        runs_.erase(runs_.begin() + std::ptrdiff_t(run));
        return;
    }
    if (old_size == runs_[run].largest) refresh_largest(run);
    // A run that has shrunk to a quarter joins its successor when both fit in one.
    if (blocks.size() < kRun / 4 && run + 1 < runs_.size() &&
        blocks.size() + runs_[run + 1].blocks.size() <= kRun) {
        std::vector<Block>& next = runs_[run + 1].blocks;
        blocks.insert(blocks.end(), next.begin(), next.end());
        runs_[run].largest = std::max(runs_[run].largest, runs_[run + 1].largest);
        runs_.erase(runs_.begin() + std::ptrdiff_t(run) + 1);
    }
}

// Returns a range to the free list, merging so that no two free blocks touch. With [0x1000,
// 0x1010) and [0x1030, 0x1040) free, giving back 0x1010 with size 0x20 leaves the single block
// [0x1000, 0x1040).
void RangeHeap::add_free(uint32_t address, uint32_t size) {
    // The run that holds the block below the address (or the first run), then the place
    // in it: the neighbours are the blocks before and at that place, maybe in other runs.
    if (runs_.empty()) {
        runs_.push_back(Run{size, {Block{address, size}}});
        return;
    }
    auto after = std::upper_bound(runs_.begin(), runs_.end(), address,
                                  [](uint32_t a, const Run& r) { return a < r.blocks.front().address; });
    size_t run = after == runs_.begin() ? 0 : size_t(after - runs_.begin()) - 1;
    std::vector<Block>& blocks = runs_[run].blocks;
    size_t index = size_t(std::lower_bound(blocks.begin(), blocks.end(), address,
                                           [](const Block& b, uint32_t a) { return b.address < a; }) -
                          blocks.begin());
    // Previous block: index - 1 in this run (none before the first run's first block).
    Block* prev = index > 0 ? &blocks[index - 1] : nullptr;
    size_t next_run = run, next_index = index;
    // Past the last block of this run, the upper neighbour is the first block of the next run.
    if (next_index == blocks.size()) {
        ++next_run;
        next_index = 0;
    }
    Block* next = next_run < runs_.size() ? &runs_[next_run].blocks[next_index] : nullptr;
    const bool joins_prev = prev && uint64_t{prev->address} + prev->size == address;
    const bool joins_next = next && uint64_t{address} + size == next->address;
    if (joins_prev && joins_next) {
        // The merged size and the maximum are written before erase_block, which may shift blocks
        // or join runs and so invalidates both prev and next.
        prev->size += size + next->size;
        runs_[run].largest = std::max(runs_[run].largest, prev->size);
        erase_block(next_run, next_index);
    } else if (joins_prev) {
        prev->size += size;
        runs_[run].largest = std::max(runs_[run].largest, prev->size);
    } else if (joins_next) {
        // Moving the start down keeps the order, since the freed range lies in the gap between the
        // two neighbours.
        next->address = address;
        next->size += size;
        runs_[next_run].largest = std::max(runs_[next_run].largest, next->size);
    } else {
        blocks.insert(blocks.begin() + std::ptrdiff_t(index), Block{address, size});
        runs_[run].largest = std::max(runs_[run].largest, size);
        split_if_full(run);
    }
}

RangeHeap::Slot* RangeHeap::find_slot(uint32_t address) {
    return const_cast<Slot*>(static_cast<const RangeHeap*>(this)->find_slot(address));
}

// Linear probing from the home slot. The loop ends because insert_allocation keeps at least half
// the slots empty. kEmpty marks a free slot, so it is refused as a key; otherwise it would match
// one.
const RangeHeap::Slot* RangeHeap::find_slot(uint32_t address) const {
    if (address == kEmpty) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot_hash(address, mask);; i = (i + 1) & mask) {
        if (slots_[i].address == address) return &slots_[i];
        if (slots_[i].address == kEmpty) return nullptr;
    }
}

void RangeHeap::insert_allocation(uint32_t address, uint32_t size) {
    // Doubles the table before it would be more than half full: with 64 slots, the 33rd entry
    // moves it to 128. Entries are placed anew because their home slot depends on the mask.
    if (2 * (live_ + 1) > slots_.size()) {
        std::vector<Slot> old(slots_.size() * 2, Slot{kEmpty, 0});
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.address == kEmpty) continue;
            size_t i = slot_hash(s.address, mask);
            while (slots_[i].address != kEmpty) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    const size_t mask = slots_.size() - 1;
    size_t i = slot_hash(address, mask);
    while (slots_[i].address != kEmpty && slots_[i].address != address) i = (i + 1) & mask;
    // Writing an address that is already present replaces its size and must not count twice.
    if (slots_[i].address == kEmpty) ++live_;
    slots_[i] = Slot{address, size};
}

void RangeHeap::erase_allocation(Slot* slot) {
    // Backward-shift deletion: later entries of the probe chain move up into the hole, so
    // no lookup ever stops early at it.
    const size_t mask = slots_.size() - 1;
    size_t hole = size_t(slot - slots_.data());
    for (size_t i = (hole + 1) & mask; slots_[i].address != kEmpty; i = (i + 1) & mask) {
        // With the hole at 5, an entry in slot 7 whose home is 6 stays, as its lookup never passes
        // 5; one whose home is 4 or 5 moves. The second form handles wrap-around: hole 62, entry
        // in slot 1, home 63 stays.
        const size_t home = slot_hash(slots_[i].address, mask);
        // Move entry i into the hole unless its home lies cyclically in (hole, i].
        const bool home_after_hole = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!home_after_hole) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = Slot{kEmpty, 0};
    --live_;
}

// Accepts only the exact start address of a live allocation; an address inside one, or one already
// freed, gives false and changes nothing.
bool RangeHeap::free(uint32_t address) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Slot* slot = find_slot(address);
    if (!slot) return false;
    // Copied first, because erase_allocation overwrites the slot.
    const uint32_t size = slot->size;
    erase_allocation(slot);
    add_free(address, size);
    return true;
}

// Gives the rounded size, so a request for 5 bytes reports 8; 0 means no allocation starts there.
uint32_t RangeHeap::size_of(uint32_t address) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Slot* slot = find_slot(address);
    return slot ? slot->size : 0;
}

uint32_t RangeHeap::total_free() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t total = 0;
    for (const Run& r : runs_)
        for (const Block& b : r.blocks) total += b.size;
    return total;
}

// Looks at every block, since alignment can make a smaller one win: at alignment 0x100, [0x1010,
// 0x1110) offers only 0x10 bytes while [0x2000, 0x2080) offers 0x80.
uint32_t RangeHeap::largest_free(int32_t alignment) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const uint64_t al = heap_alignment(alignment);
    const uint64_t mask = heap_align_mask(al);
    uint32_t best = 0;
    for (const Run& r : runs_) {
        for (const Block& b : r.blocks) {
            const uint64_t block_end = uint64_t{b.address} + b.size;
            const uint64_t f = (uint64_t{b.address} + al - 1) & mask;
            if (f < block_end) {
                // Rounded down to a multiple of 4, because alloc rounds requests up and an odd
                // remainder could not be handed out.
                const uint32_t candidate = static_cast<uint32_t>((block_end - f) & ~uint64_t{3});
                if (candidate > best) best = candidate;
            }
        }
    }
    return best;
}

}  // namespace tnrx::os
