/*
 * Rebuilds a guest surface record as a host SurfaceDesc, treating the struct as a flat array of 28
 * words.
 */
#include "gfx/records/draw_state.h"

#include "os/common/hle_trivial.h"

namespace tnrx::gfx {

using tnrx::ops::load_u32;

SurfaceDesc load_surface_desc(const uint8_t* mem, uint32_t address) {
    SurfaceDesc d;
    if (address == 0) return d;
    tnrx::os::require_guest_range("surface", address, 116);
    uint32_t* words = &d.dim;
    static_assert(sizeof(SurfaceDesc) == 28 * 4);
    for (uint32_t i = 0; i < 14; ++i) words[i] = load_u32(mem, address + i * 4);
    // Offset 56 is stepped over here: word 13 came from offset 52, word 14 comes from 60 and word
    // 27 from 112.
    for (uint32_t i = 14; i < 28; ++i) words[i] = load_u32(mem, address + 60 + (i - 14) * 4);
    return d;
}

}  // namespace tnrx::gfx
