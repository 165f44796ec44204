// Shared pieces of the coreinit heap handlers: the expanded-heap operations the allocator thunks use, and the registration of each handler family.
#pragma once

#include <cstdint>

#include "os/common/hle_trivial.h"
#include "runtime/guest_context.h"

namespace tnrx::os::mem_detail {

// The expanded-heap operations the allocator thunks share with the MEM handlers.
// Unknown heaps give 0 / do nothing. Any thread.
uint32_t exp_heap_alloc(uint32_t heap, uint32_t size, int32_t alignment);
void exp_heap_free(uint32_t heap, uint32_t block);
// The arena-1 base heap handle at the time of the call.
uint32_t default_heap_handle();
// The size of / frees the live block at `block` in whichever heap holds it (heaps that
// nest are asked innermost first); 0 / nothing when none does.
uint32_t exp_heap_block_size(uint32_t block);
void exp_heap_free_block(uint32_t block);

// Handler families, registered in this order by register_coreinit_mem.
void register_exp_heap_handlers();
void register_frame_heap_handlers();
void register_allocator_handlers();
// The MEM1 and foreground frame heaps, fresh, and their base heap handles.
void make_frame_heaps();
void make_default_allocator_table();
void register_foreground_bucket();
void write_default_heap_imports();

}  // namespace tnrx::os::mem_detail
