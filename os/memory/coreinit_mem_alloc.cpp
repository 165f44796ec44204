// Allocator records, the default allocator's function table and the default-heap thunks
// that the game imports as data words.
#include <atomic>

#include "os/memory/coreinit_mem_internal.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_memory_base.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {

using namespace mem_detail;

namespace {

// Four words: function table address, heap handle, alignment and a zero.
constexpr uint32_t kRecordSize = 16;

// Guest address of the default allocator's two-word function table.
std::atomic<uint32_t> g_default_table{0};

// Same path as default_heap_alloc_ex with the alignment fixed at 64; the default heap handle is
// read anew on each call.
uint32_t default_heap_alloc(uint32_t size) { return exp_heap_alloc(default_heap_handle(), size, 64); }

uint32_t default_heap_alloc_ex(uint32_t size, int32_t alignment) {
    return exp_heap_alloc(default_heap_handle(), size, alignment);
}

// Finds the heap by the block's address rather than by the default handle, so a block can still be
// freed after the guest has installed another default heap.
void default_heap_free(uint32_t block) { exp_heap_free_block(block); }

uint32_t default_allocator_alloc(uint8_t* mem, uint32_t record, uint32_t size) {
    // Covers the three words up to the alignment at offset 8; default_allocator_free reads no
    // further than the heap at offset 4 and checks 8 bytes.
    require_guest_range("default_allocator_alloc", record, 12);
    const uint32_t heap = load_u32(mem, record + 4);
    const int32_t alignment = static_cast<int32_t>(load_u32(mem, record + 8));
    return exp_heap_alloc(heap, size, alignment);
}

void default_allocator_free(uint8_t* mem, uint32_t record, uint32_t block) {
    require_guest_range("default_allocator_free", record, 8);
    exp_heap_free(load_u32(mem, record + 4), block);
}

void MEMInitAllocatorForExpHeap(uint8_t* mem, uint32_t record, uint32_t heap, uint32_t alignment) {
    require_guest_range("MEMInitAllocatorForExpHeap", record, kRecordSize);
    // The acquire pairs with the release store in make_default_allocator_table: a thread that sees
    // the table's address also sees its two function words. The word stored is 0 if the table has
    // not been made yet.
    store_u32(mem, record, g_default_table.load(std::memory_order_acquire));
    store_u32(mem, record + 4, heap);
    store_u32(mem, record + 8, alignment);
    store_u32(mem, record + 12, 0);
}

// The guest function in the given slot of the record's function table.
uint32_t allocator_function(const uint8_t* mem, const char* call, uint32_t record, uint32_t slot) {
    // Two steps, each checked before its read: the record gives the table, the table gives the
    // function. Slot 1 needs 1 * 4 + 4 = 8 bytes of table.
    require_guest_range(call, record, 4);
    const uint32_t table = load_u32(mem, record);
    require_guest_range(call, table, uint64_t{slot} * 4 + 4);
    return load_u32(mem, table + slot * 4);
}

// Raw: both pass the caller's own context on: r3 (record), r4 and LR stay as the guest set them.
void MEMAllocFromAllocator(GuestContext* ctx, uint8_t* mem) {
    // Goes through the record's table instead of calling exp_heap_alloc, so a record with the
    // guest's own functions works too. The call runs on ctx itself, not on a copy.
    call_guest(ctx, mem, allocator_function(mem, "MEMAllocFromAllocator", ctx->r[3], 0));
}

void MEMFreeToAllocator(GuestContext* ctx, uint8_t* mem) {
    call_guest(ctx, mem, allocator_function(mem, "MEMFreeToAllocator", ctx->r[3], 1));
}

}  // namespace

namespace mem_detail {

void register_allocator_handlers() {
    // The last two take the context directly and are listed without hle_fn, which would unpack
    // typed arguments.
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.MEMInitAllocatorForExpHeap", hle_fn<MEMInitAllocatorForExpHeap>},
        {"coreinit.MEMAllocFromAllocator", MEMAllocFromAllocator},
        {"coreinit.MEMFreeToAllocator", MEMFreeToAllocator},
    };
    register_hle_table(kHandlers);
}

void make_default_allocator_table() {
    const uint32_t table = alloc_hle_object(8, 4);
    // The order is fixed by allocator_function's callers: slot 0 allocates, slot 1 frees.
    store_u32(guest_memory_base, table, make_guest_thunk(hle_fn<default_allocator_alloc>));
    store_u32(guest_memory_base, table + 4, make_guest_thunk(hle_fn<default_allocator_free>));
    g_default_table.store(table, std::memory_order_release);
}

void write_default_heap_imports() {
    const TitleRecord& title = hle_state()->title;
    // The game reads these words as function pointers, so each needs a guest-callable address from
    // make_guest_thunk, not a host pointer.
    store_u32(guest_memory_base, title.heap_alloc_word, make_guest_thunk(hle_fn<default_heap_alloc>));
    store_u32(guest_memory_base, title.heap_alloc_ex_word, make_guest_thunk(hle_fn<default_heap_alloc_ex>));
    store_u32(guest_memory_base, title.heap_free_word, make_guest_thunk(hle_fn<default_heap_free>));
}

}  // namespace mem_detail

}  // namespace tnrx::os
