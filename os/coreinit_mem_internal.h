// Shared pieces of the coreinit heap handlers: big-endian guest words, range checks on
// guest address + length pairs, and the registration of each handler family.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/guest_context.h"

namespace tnrx::os::mem_detail {

// True when [address, address + length) lies inside the 4 GB guest space.
inline bool guest_range_ok(uint64_t address, uint64_t length) {
    return address + length <= (uint64_t{1} << 32);
}

inline uint32_t load_be32(const uint8_t* mem, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, mem + address, 4);
    return __builtin_bswap32(v);
}

inline void store_be32(uint8_t* mem, uint32_t address, uint32_t value) {
    value = __builtin_bswap32(value);
    std::memcpy(mem + address, &value, 4);
}

// Stores value at a guest out-pointer unless it is 0 or would run past 4 GB.
inline void store_out(uint8_t* mem, uint32_t address, uint32_t value) {
    if (address != 0 && guest_range_ok(address, 4)) store_be32(mem, address, value);
}

// |alignment| raised to 4 when below 5, taken in 64 bits (INT32_MIN is 2^31).
inline uint64_t heap_alignment(int32_t alignment) {
    int64_t magnitude = alignment < 0 ? -int64_t{alignment} : int64_t{alignment};
    return magnitude < 5 ? 4 : static_cast<uint64_t>(magnitude);
}

// Masking with -alignment, 64 bits wide so that an aligned address never wraps.
inline uint64_t heap_align_mask(uint64_t alignment) {
    return static_cast<uint64_t>(-static_cast<int64_t>(alignment));
}

// The expanded-heap operations the allocator thunks share with the MEM handlers.
// Unknown heaps give 0 / do nothing. Any thread.
uint32_t exp_heap_alloc(uint32_t heap, uint32_t size, int32_t alignment);
void exp_heap_free(uint32_t heap, uint32_t block);
// The arena-1 base heap handle at the time of the call.
uint32_t default_heap_handle();
// Finds the heap whose range holds block (the innermost one when heaps nest).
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

// Registers fn under "coreinit." + name.
void register_coreinit(const char* name, GuestFn fn);

}  // namespace tnrx::os::mem_detail
