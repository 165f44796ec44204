// Expanded heaps, base heap handles, memory bounds and the registration of coreinit memory.
#include "os/memory/coreinit_mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "os/memory/coreinit_mem_internal.h"
#include "runtime/hle/hle_state.h"
#include "runtime/memory/guest_memory_base.h"
#include "runtime/memory/range_heap.h"

namespace tnrx::os {

using namespace mem_detail;

namespace {

// This range ends at 0xF4000000 + 0x02000000 = 0xF6000000, the same end that make_frame_heaps
// gives the MEM1 frame heap; change both together.
constexpr uint32_t kMem1Base = 0xF4000000;
constexpr uint32_t kMem1Size = 0x02000000;
// A heap's handle is the address of its header, so the first byte it can hand out lies 64 bytes
// above the handle.
constexpr uint32_t kHeaderSize = 64;

// Base heap handle slots by arena; arenas not listed have no slot.
uint32_t* arena_slot(HleOsState* state, uint32_t arena) {
    // The result points into the shared state, so callers hold heaps_mutex from this lookup until
    // they have finished with the slot.
    switch (arena) {
        case 0: return &state->mem1_heap;
        case 1: return &state->mem2_heap;
        case 8: return &state->foreground_heap;
        default: return nullptr;
    }
}

// Runs op on the heap stored under exactly handle, with the map locked so that a
// concurrent MEMDestroyExpHeap cannot free the heap under it. Returns fallback otherwise.
template <class Op>
uint32_t with_heap(uint32_t handle, uint32_t fallback, Op op) {
    // op runs with heaps_mutex held, and std::mutex is not recursive: an op that called
    // create_exp_heap, default_heap_handle or another with_heap would lock it twice.
    HleOsState* state = hle_state();
    std::lock_guard<std::mutex> guard(state->heaps_mutex);
    auto it = state->heaps.find(handle);
    if (it == state->heaps.end() || !it->second) return fallback;
    return op(*it->second);
}

// The heap that holds a live block starting at address. Heaps that contain the address are
// asked innermost (highest-based) first: a heap nested in an outer heap's block may outlive
// that block (the guest freed it without destroying the heap), and must not answer for the
// outer heap's later blocks there.
template <class Op>
uint32_t with_heap_holding(uint32_t address, uint32_t fallback, Op op) {
    HleOsState* state = hle_state();
    std::lock_guard<std::mutex> guard(state->heaps_mutex);
    std::vector<RangeHeap*> containing;
    // The handle cannot be used for the lookup here because the caller has only a block address,
    // so each heap's range is tested; end() itself is outside the range.
    for (auto& [handle, heap] : state->heaps) {
        if (heap && address >= heap->base() && address < heap->end()) containing.push_back(heap.get());
    }
    // With an outer heap based at 0x10000040 and a nested one at 0x10200040, address 0x10300000 is
    // asked of the nested heap first. If that has no live block there, size_of gives 0 and the
    // outer heap is asked next.
    std::sort(containing.begin(), containing.end(),
              [](const RangeHeap* a, const RangeHeap* b) { return a->base() > b->base(); });
    for (RangeHeap* heap : containing) {
        if (heap->size_of(address) != 0) return op(*heap);
    }
    return fallback;
}

uint32_t MEMCreateExpHeapEx(uint32_t address, uint32_t size) {
    const uint32_t handle = create_exp_heap(address, size);
    if (hle_state()->trace) {
        std::fprintf(stderr, "  MEMCreateExpHeapEx(%08X, %08X) -> %08X\n", address, size, handle);
    }
    return handle;
}

void MEMDestroyExpHeap(uint32_t handle) {
    HleOsState* state = hle_state();
    // Declared outside the locked block so that the heap object is destroyed after the mutex is
    // released. Once the entry is erased under the lock, no other thread can look the heap up.
    std::unique_ptr<RangeHeap> doomed;
    {
        std::lock_guard<std::mutex> guard(state->heaps_mutex);
        auto it = state->heaps.find(handle);
        if (it == state->heaps.end()) return;
        doomed = std::move(it->second);
        state->heaps.erase(it);
    }
}

uint32_t MEMAllocFromExpHeapEx(uint32_t heap, uint32_t size, int32_t alignment) {
    const uint32_t block = exp_heap_alloc(heap, size, alignment);
    // Only requests of 1 MB (0x100000) or more are traced, which keeps small allocations out of
    // the log.
    if (size >= 0x100000 && hle_state()->trace) {
        std::fprintf(stderr, "  MEMAllocFromExpHeapEx(%08X, %08X, %d) -> %08X\n", heap, size, alignment,
                     block);
    }
    return block;
}

void MEMFreeToExpHeap(uint32_t heap, uint32_t block) { exp_heap_free(heap, block); }

uint32_t MEMGetSizeForMBlockExpHeap(uint32_t block) { return exp_heap_block_size(block); }

uint32_t MEMGetAllocatableSizeForExpHeapEx(uint32_t heap, int32_t alignment) {
    // An unknown handle answers 0, the same value as a heap with no room left.
    return with_heap(heap, 0, [&](RangeHeap& h) { return h.largest_free(alignment); });
}

uint32_t MEMGetTotalFreeSizeForExpHeap(uint32_t heap) {
    return with_heap(heap, 0, [](RangeHeap& h) { return h.total_free(); });
}

uint32_t MEMGetBaseHeapHandle(uint32_t arena) {
    HleOsState* state = hle_state();
    std::lock_guard<std::mutex> guard(state->heaps_mutex);
    uint32_t* slot = arena_slot(state, arena);
    return slot ? *slot : 0;
}

// An arena without a slot stores nothing and answers 0, as its getter does.
uint32_t MEMSetBaseHeapHandle(uint32_t arena, uint32_t heap) {
    HleOsState* state = hle_state();
    std::lock_guard<std::mutex> guard(state->heaps_mutex);
    uint32_t* slot = arena_slot(state, arena);
    if (!slot) return 0;
    // Read and replaced under one lock, so two threads that set the same arena each get the value
    // they really displaced.
    const uint32_t previous = *slot;
    *slot = heap;
    return previous;
}

int32_t OSGetMemBound(uint8_t* mem, uint32_t type, uint32_t base_out, uint32_t size_out) {
    uint32_t base, size;
    // Type 1 is the fixed MEM1 range and type 2 the default heap range from the title record. With
    // another type the call returns -1 before either output is written.
    if (type == 1) {
        base = kMem1Base;
        size = kMem1Size;
    } else if (type == 2) {
        base = hle_state()->title.default_heap_base;
        size = hle_state()->title.default_heap_size;
    } else {
        return -1;
    }
    store_out(mem, "OSGetMemBound", base_out, base);
    store_out(mem, "OSGetMemBound", size_out, size);
    if (hle_state()->trace) {
        std::fprintf(stderr, "  OSGetMemBound(%u) -> %08X + %08X\n", type, base, size);
    }
    return 0;
}

// hle_fn wraps a function with ordinary typed parameters into the handler form that the table
// stores, so a changed signature above needs no change here.
constexpr HleHandler kExpHeapHandlers[] = {
    {"coreinit.MEMCreateExpHeapEx", hle_fn<MEMCreateExpHeapEx>},
    {"coreinit.MEMDestroyExpHeap", hle_fn<MEMDestroyExpHeap>},
    {"coreinit.MEMAllocFromExpHeapEx", hle_fn<MEMAllocFromExpHeapEx>},
    {"coreinit.MEMFreeToExpHeap", hle_fn<MEMFreeToExpHeap>},
    {"coreinit.MEMGetSizeForMBlockExpHeap", hle_fn<MEMGetSizeForMBlockExpHeap>},
    {"coreinit.MEMGetAllocatableSizeForExpHeapEx", hle_fn<MEMGetAllocatableSizeForExpHeapEx>},
    {"coreinit.MEMGetTotalFreeSizeForExpHeap", hle_fn<MEMGetTotalFreeSizeForExpHeap>},
    {"coreinit.MEMGetBaseHeapHandle", hle_fn<MEMGetBaseHeapHandle>},
    {"coreinit.MEMSetBaseHeapHandle", hle_fn<MEMSetBaseHeapHandle>},
    {"coreinit.OSGetMemBound", hle_fn<OSGetMemBound>},
};

}  // namespace

namespace mem_detail {

uint32_t exp_heap_alloc(uint32_t heap, uint32_t size, int32_t alignment) {
    // Returns 0 when the handle is unknown. The alignment goes to the heap with its sign intact.
    return with_heap(heap, 0, [&](RangeHeap& h) { return h.alloc(size, alignment); });
}

void exp_heap_free(uint32_t heap, uint32_t block) {
    // with_heap needs a uint32_t from op, hence the cast; the result is dropped, so freeing to an
    // unknown handle does nothing.
    with_heap(heap, 0, [&](RangeHeap& h) { return static_cast<uint32_t>(h.free(block)); });
}

uint32_t exp_heap_block_size(uint32_t block) {
    return with_heap_holding(block, 0, [&](RangeHeap& h) { return h.size_of(block); });
}

void exp_heap_free_block(uint32_t block) {
    // The search and the free happen under one lock, so the block cannot be freed or its heap
    // destroyed between the two.
    with_heap_holding(block, 0, [&](RangeHeap& h) { return static_cast<uint32_t>(h.free(block)); });
}

uint32_t default_heap_handle() {
    HleOsState* state = hle_state();
    std::lock_guard<std::mutex> guard(state->heaps_mutex);
    // Reads the slot that MEMSetBaseHeapHandle(1, ...) writes, so default allocations follow
    // whatever heap the guest installs there. Only the number leaves the lock; exp_heap_alloc
    // looks the heap up again.
    return state->mem2_heap;
}

void register_exp_heap_handlers() { register_hle_table(kExpHeapHandlers); }

}  // namespace mem_detail

uint32_t create_exp_heap(uint32_t address, uint32_t size) {
    // The range end must be a 32-bit address: a heap running past 4 GB is refused.
    const uint64_t end = uint64_t{address} + size;
    // Size 65 leaves one usable byte behind the header. Address 0xF0000000 with size 0x10000000
    // ends at 0x100000000 and is refused; the sum is 64-bit because in 32 bits it would wrap to 0
    // and pass.
    if (size < kHeaderSize + 1 || end > 0xFFFFFFFFull) return 0;
    auto heap = std::make_unique<RangeHeap>(address + kHeaderSize, static_cast<uint32_t>(end));
    // Keeps the previous heap object alive until the function returns, so its destructor runs
    // outside the lock.
    std::unique_ptr<RangeHeap> replaced;
    HleOsState* state = hle_state();
    {
        std::lock_guard<std::mutex> guard(state->heaps_mutex);
        // operator[] creates an empty entry for a new address; it is filled before the lock is
        // released, so other threads do not see it empty.
        std::unique_ptr<RangeHeap>& slot = state->heaps[address];
        replaced = std::move(slot);
        slot = std::move(heap);
    }
    // The header lies below the range given to RangeHeap, so writing it cannot touch a block of
    // this heap.
    uint8_t* header = guest_memory_base + address;
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header, "EXPH", 4);
    return address;
}

void register_coreinit_mem() {
    HleOsState* state = hle_state();
    // Must run before the lock below is taken, because create_exp_heap locks heaps_mutex itself.
    // If it refuses the range it returns 0, and the MEM2 slot then holds 0.
    const uint32_t mem2 = create_exp_heap(state->title.default_heap_base, state->title.default_heap_size);
    {
        std::lock_guard<std::mutex> guard(state->heaps_mutex);
        state->mem2_heap = mem2;
    }
    register_exp_heap_handlers();
    register_frame_heap_handlers();
    register_allocator_handlers();
    make_frame_heaps();
    // Has to be done before the guest first calls MEMInitAllocatorForExpHeap, which copies the
    // table's address into each record.
    make_default_allocator_table();
    register_foreground_bucket();
    write_default_heap_imports();
}

}  // namespace tnrx::os
