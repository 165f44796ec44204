// The per-level size arithmetic of GX2 surfaces (2 pipes, 4 banks, 256-byte groups): padded
// pitch, height and slices, size, alignments and the tile mode a level really uses. Pure.
#pragma once

#include <cstdint>

namespace tnrx::gfx {

// Guest dimensions beyond these give zero sizes, so no table or buffer is ever sized from them.
constexpr uint32_t kMaxSurfaceSide = 16384, kMaxSurfaceAa = 3, kMaxSurfaceLevel = 15;

struct LevelRequest {
    uint32_t format = 0, width = 0, height = 0, depth = 1, dim = 1, tile_mode = 0, aa = 0;
    bool is_depth = false, is_display = false;
};

struct LevelInfo {
    uint64_t size = 0;
    uint32_t pitch = 0, height = 0, depth = 0, tile_mode = 0, base_align = 0, pitch_align = 0,
             height_align = 0, bpp = 0;
};

struct MacroAlign {
    uint32_t base_align, pitch_align, height_align;
};

uint32_t format_bits(uint32_t format);  // bits per element, 0 for an unknown format
bool is_bc_format(uint32_t format);
bool is_macro_tiled(uint32_t mode);  // mode > 3 (16 included)
bool is_thick_mode(uint32_t mode);
uint32_t mode_thickness(uint32_t mode);
bool is_bank_swapped(uint32_t mode);
uint32_t next_pow2(uint32_t v);  // 1 for 0 and 1

LevelInfo compute_surface_level(const LevelRequest& request, uint32_t level);
MacroAlign macro_tile_size(uint32_t mode, uint32_t bpp, uint32_t samples);
uint32_t bank_swapped_width(uint32_t mode, uint32_t bpp, uint32_t samples, uint32_t slices_per_tile,
                            uint32_t limit);
// Offset of a level from the mips address (0 for level 1).
uint32_t level_offset(LevelRequest base, uint32_t tile_mode, uint32_t swizzle, uint32_t level);

}  // namespace tnrx::gfx
