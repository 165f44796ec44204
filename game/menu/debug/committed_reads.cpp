/*
 * Tests page commitment before a guest read is made. Both readers go through guest_readable, so an
 * unreadable address gives nothing or 0 instead of a fault.
 */
#include "game/menu/debug/committed_reads.h"

#include "game/guest_data.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::game {

bool guest_readable(uint32_t address, uint64_t size) {
    const GuestMemory* memory = guest_memory();
    if (memory == nullptr || size == 0 || uint64_t{address} + size > GuestMemory::kSize) return false;
    // The last byte is used, not the end, so a range that stops on a page border does not test the
    // page after it. This needs the size 0 exit above.
    const uint64_t last = uint64_t{address} + size - 1;
    for (uint64_t page = address / GuestMemory::kPageSize; page <= last / GuestMemory::kPageSize; ++page)
        if (!memory->is_guest_committed(static_cast<uint32_t>(page * GuestMemory::kPageSize))) return false;
    return true;
}

std::optional<uint32_t> read_committed(const uint8_t* mem, uint32_t address, uint32_t width) {
    const uint32_t size = width == 1 ? 1 : width == 2 ? 2 : 4;
    if (!guest_readable(address, size)) return std::nullopt;
    if (size == 1) return byte(mem, address);
    if (size == 2) return half(mem, address);
    return word(mem, address);
}

uint32_t committed_object(const uint8_t* mem, uint32_t global) {
    return read_committed(mem, global, 4).value_or(0);
}

}  // namespace tnrx::game
