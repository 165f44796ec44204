#include "app/startup/guest_image.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "runtime/loader/guest_placement.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::app {
namespace {

constexpr char kProgramName[] = "TNRQ_Cafe_US.rpx";

using tnrx::ops::store_u32;

void print_mapped(const ElfSection& s) {
    std::printf("  mapped %-10.*s %08X-%08X\n", int(s.name.size()), s.name.data(), s.addr,
                static_cast<uint32_t>(s.addr + s.size));
}

}  // namespace

bool map_executable_sections(GuestMemory& memory, const RplModule& module) {
    for (const ElfSection& s : module.sections) {
        if (!is_guest_mapped_section(s)) continue;
        if (!memory.commit_guest_range(s.addr, s.size)) {
            std::fprintf(stderr, "cannot commit %.*s at %08X\n", int(s.name.size()), s.name.data(),
                         s.addr);
            return false;
        }
        // A placed section's contents are already there; the others are copied in, never
        // past the end of the space (a section may end past 0xC0000000 + 4 GB of size).
        if (!s.placed) {
            const uint64_t room = (uint64_t{1} << 32) - s.addr;
            const size_t n = static_cast<size_t>(std::min<uint64_t>({s.data.size(), s.size, room}));
            if (n) std::memcpy(memory.base + s.addr, s.data.data(), n);
        }
        print_mapped(s);
    }
    return true;
}

bool commit_fixed_regions(GuestMemory& memory) {
    for (const GuestRegion& r : kFixedRegions) {
        if (!memory.commit_guest_range(r.address, r.size)) {
            std::fprintf(stderr, "cannot commit guest memory regions\n");
            return false;
        }
    }
    return true;
}

void write_fixed_guest_words(uint8_t* mem) {
    store_u32(mem, 0xC0007FD8, 20);
    store_u32(mem, 0xC0008000, 0);
}

GuestContext make_main_context(GuestMemory& memory) {
    GuestContext ctx{};
    ctx.r[1] = kMainStackTop;
    const uint32_t name = memory.alloc_hle_object(sizeof kProgramName, 16);
    std::memcpy(memory.base + name, kProgramName, sizeof kProgramName);
    const uint32_t argv = memory.alloc_hle_object(8, 4);
    store_u32(memory.base, argv, name);
    store_u32(memory.base, argv + 4, 0);
    ctx.r[3] = 1;
    ctx.r[4] = argv;
    ctx.lr = 0;
    return ctx;
}

}  // namespace tnrx::app
