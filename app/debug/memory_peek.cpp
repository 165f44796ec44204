#include "app/debug/memory_peek.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/memory/guest_memory.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

uint32_t word_at(const GuestMemory& memory, uint32_t address) {
    // A word never straddles a page when the address is aligned; an unaligned one is read
    // only when both of its pages are committed.
    if (!memory.is_guest_committed(address) || !memory.is_guest_committed(address + 3)) return 0;
    // Byte by byte in 32-bit guest arithmetic: a word at 0xFFFFFFFE wraps to address 0.
    uint8_t b[4];
    for (uint32_t i = 0; i < 4; ++i) b[i] = memory.base[static_cast<uint32_t>(address + i)];
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// One formatted write per line (guest threads may print at the same time).
void write_line(std::FILE* out, const GuestMemory& memory, uint32_t address,
                const std::vector<uint32_t>& offsets) {
    std::string line(16 + 20 * offsets.size(), '\0');
    size_t n = std::snprintf(line.data(), line.size(), "peek %08X:", address);
    for (uint32_t off : offsets) {
        n +=
            std::snprintf(line.data() + n, line.size() - n, " +%X=%08X", off, word_at(memory, address + off));
    }
    line.resize(n);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace

PeekRequest parse_peek(const char* text) {
    PeekRequest r;
    if (*text == '@') {
        r.address_mode = true;
        ++text;
    }
    r.number = tnrx::env::read_u32(text, 16);
    const char* colon = std::strchr(text, ':');
    if (!colon) return r;
    const char* p = colon + 1;
    for (;;) {
        r.offsets.push_back(tnrx::env::read_u32(p, 16));
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return r;
}

void write_peek(std::FILE* out, const GuestMemory& memory, const PeekRequest& request) {
    if (request.address_mode) {
        write_line(out, memory, request.number, request.offsets);
        return;
    }
    for (uint32_t page = 0x01000000; page < 0xFFFFF000u; page += 4096) {
        if (!memory.is_guest_committed(page)) continue;
        for (uint32_t a = page; a < page + 4096; a += 4) {
            const uint8_t* p = memory.base + a;
            const uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            if (v == request.number) write_line(out, memory, a, request.offsets);
        }
    }
}

void peek_guest_memory(const GuestMemory& memory) {
    const char* text = tnrx::env::value(tnrx::env::Var::peek);
    if (!text) return;
    write_peek(stdout, memory, parse_peek(text));
    std::fflush(stdout);
}

}  // namespace tnrx::app
