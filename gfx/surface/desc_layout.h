// The layout a guest surface record describes, for the level tables of the CPU surface
// paths and of the texture upload.
#pragma once

#include <cstring>

#include "gfx/records/draw_state.h"
#include "gfx/surface/surface_layout.h"

namespace tnrx::gfx {

inline SurfaceLayout desc_layout(const SurfaceDesc& d) {
    SurfaceLayout l;
    l.dim = d.dim, l.width = d.width, l.height = d.height, l.depth = d.depth, l.mip_levels = d.mip_levels;
    l.format = d.format, l.aa = d.aa, l.use = d.use, l.image_size = d.image_size, l.mip_size = d.mip_size;
    l.tile_mode = d.tile_mode, l.swizzle = d.swizzle, l.pitch = d.pitch;
    std::memcpy(l.mip_offsets, d.mip_offsets, sizeof(l.mip_offsets));
    return l;
}

}  // namespace tnrx::gfx
