// Reference addressing for the tiling tests and the tiling bench: the byte offset of every
// element, computed element by element from the addressing formulas, and the gather and
// scatter through such a table. The program's micro-tile walks must move the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/surface/tiling.h"

namespace tnrx::test {

// A level's geometry (as surface_level_geometry gives it) with the offset of each element,
// row-major over width x height, from the level's address; span = largest offset + bytes.
struct LevelTable {
    uint32_t width = 0, height = 0, bytes = 0, pitch = 0, address = 0;
    uint64_t span = 0;
    std::vector<uint32_t> table;
};

uint64_t tiled_element_offset(const gfx::TileParams& p, uint32_t x, uint32_t y);

// False for an unknown format, a level or slice out of bounds, or a level past 4 GB.
bool surface_level_info(const gfx::SurfaceLayout& layout, uint32_t image, uint32_t mips, uint32_t level,
                        uint32_t slice, LevelTable& out);

// Whole-surface table (1D thin and 2D thin1 addressing only); empty for a shape out of bounds.
std::vector<uint32_t> tile_offsets(const gfx::TileShape& shape);

void gather_elements(const uint8_t* tiled, uint8_t* linear, const std::vector<uint32_t>& table,
                     uint32_t bytes);
void scatter_elements(const uint8_t* linear, uint8_t* tiled, const std::vector<uint32_t>& table,
                      uint32_t bytes);

}  // namespace tnrx::test
