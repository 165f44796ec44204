/*
 * Prepares guest memory for the first guest instruction. Sections are committed before anything is
 * copied into them, and the fixed regions must be committed before the fixed words and the main
 * context, which write into them. Values the guest reads are stored through store_u32, in guest
 * byte order.
 */
#include "app/startup/guest_image.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "runtime/loader/guest_placement.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::app {
namespace {

using tnrx::ops::store_u32;

// The length is passed as the precision, so the name needs no terminator. The end address is
// exclusive and cut to 32 bits: a section reaching exactly 4 GB prints 00000000.
void print_mapped(const ElfSection& s) {
    std::printf("  mapped %-10.*s %08X-%08X\n", int(s.name.size()), s.name.data(), s.addr,
                static_cast<uint32_t>(s.addr + s.size));
}

}  // namespace

bool map_executable_sections(GuestMemory& memory, const RplModule& module) {
    for (const ElfSection& s : module.sections) {
        if (!is_guest_mapped_section(s)) continue;
        if (!memory.commit_guest_range(s.addr, s.size)) {
            std::fprintf(stderr, "cannot commit %.*s at %08X\n", int(s.name.size()), s.name.data(), s.addr);
            return false;
        }
        // A placed section's contents are already there; the others are copied in, never
        // past the end of the space (a section may end past 0xC0000000 + 4 GB of size).
        if (!s.placed) {
            // Bytes left below 4 GB, in 64 bits because the limit itself does not fit in 32: at
            // 0xC0000000 it is 0x40000000. The copy takes the smallest of data, section size and
            // this.
            const uint64_t room = (uint64_t{1} << 32) - s.addr;
            const size_t n = static_cast<size_t>(std::min<uint64_t>({s.data.size(), s.size, room}));
            if (n) std::memcpy(memory.base + s.addr, s.data.data(), n);
        }
        print_mapped(s);
    }
    return true;
}

bool commit_fixed_regions(GuestMemory& memory, const TitleRecord& title) {
    for (const GuestRegion& r : fixed_regions(title)) {
        if (!memory.commit_guest_range(r.address, r.size)) {
            std::fprintf(stderr, "cannot commit guest memory regions\n");
            return false;
        }
    }
    return true;
}

void write_fixed_guest_words(uint8_t* mem, const TitleRecord& title) {
    for (const TitleRecord::FixedWord& w : title.fixed_words) store_u32(mem, w.address, w.value);
}

GuestContext make_main_context(GuestMemory& memory, const TitleRecord& title) {
    GuestContext ctx{};
    ctx.r[1] = kMainStackTop;
    // Counts the terminator, so the copy below leaves a complete C string in guest memory.
    const uint32_t name_size = static_cast<uint32_t>(std::strlen(title.executable_name) + 1);
    const uint32_t name = memory.alloc_hle_object(name_size, 16);
    std::memcpy(memory.base + name, title.executable_name, name_size);
    const uint32_t argv = memory.alloc_hle_object(8, 4);
    store_u32(memory.base, argv, name);
    // The array is two 4-byte words: the name's guest address, then the null that ends argv.
    store_u32(memory.base, argv + 4, 0);
    ctx.r[3] = 1;
    ctx.r[4] = argv;
    ctx.lr = 0;
    return ctx;
}

}  // namespace tnrx::app
