/*
 * Computes the CRC-32 with lookup tables built at compile time, eight bytes per step and then byte
 * by byte for the rest.
 */
#include "gfx/renderer/packs/texture_crc32.h"

#include <array>
#include <cstring>

namespace tnrx::gfx {
namespace {

// Eight tables, so that eight bytes are folded per step (textures run to megabytes).
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        // Row 0 is the CRC step for one byte: entry 128 is shifted down to 1 in seven rounds, and
        // the eighth turns it into 0xEDB88320.
        t[0][i] = c;
    }
    // Row s carries a byte past s further zero bytes. Row 0 must be complete first, since any of
    // its entries may be needed.
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

uint32_t texture_crc32(const uint8_t* data, uint64_t n) {
    if (n == 0) return 0;
    uint32_t c = 0xFFFFFFFFu;
    while (n >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        // The running CRC goes into the first four bytes, which assumes a little-endian load. The
        // first byte uses row 7 because seven bytes follow it, the last uses row 0.
        lo ^= c;
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        data += 8;
        n -= 8;
    }
    while (n-- > 0) c = (c >> 8) ^ kTables[0][(c ^ *data++) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}

}  // namespace tnrx::gfx
