// The guest-memory peek (TNRX_PEEK) at an immediate end of the run: "@ADDR[:OFF,...]"
// prints the big-endian words at ADDR + each offset; "VALUE[:OFF,...]" finds every
// aligned word VALUE from 0x01000000 up and prints the words at its offsets. Words of
// pages that are not committed print as 00000000. Host main thread; reads guest memory
// without a lock while guest threads may still run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tnrx {
class GuestMemory;
}  // namespace tnrx

namespace tnrx::app {

struct PeekRequest {
    bool address_mode = false;  // "@": number is an address, else a value to find
    uint32_t number = 0;
    std::vector<uint32_t> offsets;
};

// Parses the TNRX_PEEK text; numbers read as strtoul base 16 (no digits give 0; past 32
// bits, 0xFFFFFFFF).
PeekRequest parse_peek(const char* text);

// Writes the output lines for request over memory to out, as they are found (a search
// for a common value prints very many lines).
void write_peek(std::FILE* out, const GuestMemory& memory, const PeekRequest& request);

// Prints the TNRX_PEEK output; nothing when TNRX_PEEK is not set.
void peek_guest_memory(const GuestMemory& memory);

}  // namespace tnrx::app
