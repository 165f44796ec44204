// Laying out guest memory for the run: the executable's sections, the fixed regions,
// the import region's two fixed words and the guest main thread's first context.
// Host main thread, before any guest code runs.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/guest_context.h"
#include "runtime/hle/title_record.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/loader/rpl_loader.h"

namespace tnrx::app {

constexpr uint32_t kMainStackTop = 0x600FFFE0;  // the guest main thread's r1
constexpr uint32_t kOsThreadBlockSize = 0x6A0;  // one OSThread

struct GuestRegion {
    uint32_t address;
    uint32_t size;
};

// Committed read/write in this order after the executable's sections.
constexpr std::array<GuestRegion, 6> fixed_regions(const TitleRecord& title) {
    return {{
        {0xC0000000, 0x10000},                               // import slots
        {0x60000000, 0x4000000},                             // guest stacks that the host provides
        {0x70000000, 0x1000000},                             // HLE object area
        {title.default_heap_base, title.default_heap_size},  // MEM2 default expanded heap
        {0xF4000000, 0x2000000},                             // MEM1 frame heap
        {0xE0000000, 0x2800000},                             // foreground bucket frame heap
    }};
}

// Commits and fills every mapped section, printing "  mapped ..." for each. On a failed
// commit prints "cannot commit %s at %08X" and returns false.
bool map_executable_sections(GuestMemory& memory, const RplModule& module);

// Commits fixed_regions(title); on failure prints "cannot commit guest memory regions".
bool commit_fixed_regions(GuestMemory& memory, const TitleRecord& title);

// The title's fixed words of the import region, big-endian.
void write_fixed_guest_words(uint8_t* mem, const TitleRecord& title);

// A zeroed context for the game's entry: r1 = kMainStackTop, r3 = argc 1, r4 = argv
// (naming the title's executable, allocated in the HLE object area), LR 0.
GuestContext make_main_context(GuestMemory& memory, const TitleRecord& title);

}  // namespace tnrx::app
