/*
 * Looks the element size up by the low six bits of the format alone, so 0x01A and 0x41A share a
 * size; codes without a case count as four bytes.
 */
#include "gfx/surface/format_element_bytes.h"

namespace tnrx::gfx {

uint64_t format_element_bytes(uint32_t format) {
    constexpr uint64_t kBlock = uint64_t(1) << 32;
    switch (format & 0x3F) {
        case 1:
        case 2: return 1;
        case 5:
        case 7:
        case 8:
        case 10:
        case 11: return 2;
        case 28:
        case 29:
        case 31: return 8;
        case 34: return 16;
        case 49:
        case 52: return kBlock | 8;
        case 50:
        case 51:
        case 53: return kBlock | 16;
        default: return 4;
    }
}

}  // namespace tnrx::gfx
