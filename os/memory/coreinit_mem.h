// coreinit memory: expanded heaps (RangeHeap per handle in HleOsState), the MEM1 and
// foreground frame heaps, base heap handles, allocator records and the default-heap
// function pointers the game imports as data. All handlers are safe on any guest thread.
#pragma once

#include <cstdint>

namespace tnrx::os {

// Guest memory must exist with the heap regions, the HLE object area and the data-import
// words committed, all as HleOsState::title names them. Creates the MEM2 default heap and
// the frame heaps, registers every heap handler under "coreinit.", fills the allocator
// table and the data-import words.
void register_coreinit_mem();

// A heap over [address + 64, address + size) with a zeroed 64-byte "EXPH" header at
// address, replacing any heap stored under that handle. Returns address, or 0 when size
// is below 65 or the heap would run past the end of the 32-bit address space.
uint32_t create_exp_heap(uint32_t address, uint32_t size);

}  // namespace tnrx::os
