// The layout of a whole GX2 surface (size, alignment, pitch, tile mode, mip offsets), as the
// console computes it for the guest's surface record. Pure.
#pragma once

#include <cstdint>

namespace tnrx::gfx {

// Host working copy of a guest surface record, without the image and mips addresses.
struct SurfaceLayout {
    uint32_t dim = 1, width = 0, height = 0, depth = 1, mip_levels = 1, format = 0, aa = 0, use = 0;
    uint32_t image_size = 0, mip_size = 0, tile_mode = 0, swizzle = 0, alignment = 0, pitch = 0;
    uint32_t mip_offsets[13] = {};
};

constexpr uint32_t kUseColorBuffer = 2, kUseDepthBuffer = 4, kUseScanBuffer = 8;

// Completes the layout in place. Dimensions beyond the bounds of surface_level.h, and
// surfaces whose sizes would not fit 32 bits, get zero sizes and alignment.
void calc_surface_layout(SurfaceLayout& layout);

}  // namespace tnrx::gfx
