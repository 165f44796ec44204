// Addressing of tiled surface levels. The copies (detile, retile, the level walks) compute
// each 8x8 micro tile's start and move its runs of contiguous elements: they build and keep
// nothing per shape.
#pragma once

#include <compare>
#include <cstdint>

#include "gfx/surface/surface_layout.h"
#include "gfx/surface/surface_level.h"

namespace tnrx::gfx {

// Key of a whole-level tiling table: sizes in elements, bits per element, mode, pitch, swizzle, slice.
struct TileShape {
    uint32_t width = 0, height = 0, bpp = 32, tile_mode = 4, pitch = 0, swizzle = 0, slice = 0;
    auto operator<=>(const TileShape&) const = default;
};

struct TileParams {
    uint32_t tile_mode = 0, bpp = 0, pitch = 0, height = 0, slice = 0, thickness = 1;
    uint64_t slice_offset = 0;
    uint32_t micro_bytes = 0, macro_width = 0, macro_height = 0, macro_bytes = 0, bank_swap_width = 0,
             swizzle_term = 0;
};

struct LevelView {
    uint32_t width = 0, height = 0, bytes = 0, pitch = 0, address = 0;
    uint64_t span = 0;  // largest element offset + bytes per element
};

// Index of element (x, y, z) inside its 8x8 micro tile (z only for thick modes).
uint32_t pixel_index(uint32_t x, uint32_t y, uint32_t z, uint32_t bpp, bool thick);

TileParams tile_params(const LevelInfo& info, uint32_t slice, uint32_t pipe_swizzle, uint32_t bank_swizzle);
// A macro-tiled element's bank (bits 9-10) and pipe (bit 8) at (x, y).
inline uint64_t bank_pipe_bits(uint32_t x, uint32_t y, uint32_t swizzle_term, uint32_t macro_width,
                               uint32_t bank_swap_width) {
    uint32_t pipe = ((x ^ y) >> 3) & 1;
    uint32_t bank = (((x >> 3) ^ (y >> 5)) & 1) | ((((x ^ y) >> 4) & 1) << 1);
    const uint32_t bank_pipe = (pipe | bank << 1) ^ (swizzle_term & 7);
    bank = bank_pipe >> 1;
    pipe = bank_pipe & 1;
    if (bank_swap_width != 0) {
        static constexpr uint32_t kSwap[4] = {0, 1, 3, 2};
        bank ^= kSwap[((uint64_t(macro_width) * (x / macro_width)) / bank_swap_width) & 3];
    }
    return (uint64_t(bank) << 9) | (uint64_t(pipe) << 8);
}

// Geometry of a level (width, height, bytes, pitch, address; no span); false for an unknown
// format or dimensions out of bounds.
bool surface_level_geometry(const SurfaceLayout& layout, uint32_t image, uint32_t mips, uint32_t level,
                            LevelView& out, uint32_t* swizzle_out = nullptr);

// Whole-surface addressing (1D thin and 2D thin1 only): the largest offset + bytes per
// element, 0 for a shape out of bounds.
uint64_t tile_span(const TileShape& shape);

// Gather from tiled into dense rows of width elements, and the reverse scatter. The tiled
// buffer must cover tile_span(shape) bytes.
void detile_surface(const uint8_t* tiled, uint8_t* linear, const TileShape& shape);
void retile_surface(const uint8_t* linear, uint8_t* tiled, const TileShape& shape);
// A level's addressing per micro tile: where each 8x8 tile of elements starts and the
// runs of elements contiguous in both images inside it. Small and built on the spot.
struct TileWalk {
    enum class Kind : uint8_t { kNone, kLinear, kMicro, kMacro };
    Kind kind = Kind::kNone;
    uint32_t width = 0, height = 0, bytes = 0;  // level size in elements, bytes per element
    uint32_t pitch = 0;                         // elements
    uint64_t row0 = 0;                          // kLinear: first row of the slice
    uint64_t slice_offset = 0;                  // kMicro: bytes; kMacro: as the macro formula adds it
    uint32_t micro_bytes = 0;                   // kMicro
    uint32_t macro_width = 0, macro_height = 0, macro_bytes = 0, bank_swap_width = 0, swizzle_term = 0;
    uint16_t rel[64] = {};     // offset of element y * 8 + x inside its micro tile, before any bank split
    uint32_t spread[64] = {};  // the same with the macro modes' bank and pipe bits skipped
    uint32_t run = 1;          // elements per run: a power of two dividing 8
    uint32_t max_end = 0;      // largest spread[i] + bytes
    uint32_t rows = 8;         // element rows of a micro tile that lie together in the tiled image
};
TileWalk tile_walk(const TileShape& shape);  // kind kNone for a shape out of bounds
// The walk of one level and slice, with its geometry and span; false as for
// surface_level_geometry, for a slice out of bounds, or when the level would not fit the
// 4 GB guest space.
bool surface_level_walk(const SurfaceLayout& layout, uint32_t image, uint32_t mips, uint32_t level,
                        uint32_t slice, LevelView& out, TileWalk& walk);
uint64_t walk_span(const TileWalk& walk);  // largest offset + bytes per element, 0 for kNone
// Gather into dense rows of width elements, and the reverse; the tiled side must cover walk_span bytes.
void walk_gather(const uint8_t* tiled, uint8_t* linear, const TileWalk& walk);
void walk_scatter(const uint8_t* linear, uint8_t* tiled, const TileWalk& walk);
// Whether those two use 32-byte moves: true where the processor has AVX2. Tests turn it off
// to check the baseline copies on such a processor too.
extern bool tile_copies_wide;

}  // namespace tnrx::gfx
