/*
 * Builds tables that map each element of a tiled surface to its byte offset, and copies elements
 * between tiled and linear memory through such a table. surface_level_info goes from a surface
 * layout through the level geometry and tile parameters to tiled_element_offset, while
 * tile_offsets spells the formulas out for one plain shape and takes just the order within a micro
 * tile from pixel_index. Both reject a surface that reaches past 4 GB, because table entries are
 * 32 bits wide. No state is kept between calls.
 */
#include "tests/gfx/tiling_reference.h"

#include <algorithm>
#include <cstring>

namespace tnrx::test {

using gfx::LevelInfo;
using gfx::LevelRequest;
using gfx::TileParams;
using gfx::TileShape;

uint64_t tiled_element_offset(const TileParams& p, uint32_t x, uint32_t y) {
    if (p.tile_mode <= 1) return ((x + (uint64_t(y) + uint64_t(p.slice) * p.height) * p.pitch) * p.bpp) / 8;
    const uint64_t element =
        (uint64_t(gfx::pixel_index(x & 7, y & 7, p.slice, p.bpp, p.thickness > 1)) * p.bpp) / 8;
    if (!gfx::is_macro_tiled(p.tile_mode))
        return element + p.slice_offset + (uint64_t(x / 8) + uint64_t(p.pitch / 8) * (y / 8)) * p.micro_bytes;
    const uint64_t macro =
        uint64_t(x / p.macro_width) + uint64_t(p.pitch / p.macro_width) * (y / p.macro_height);
    // The macro part is counted in bits, hence the division by 8, while element is already in
    // bytes.
    const uint64_t total = element + (macro * p.macro_bytes + p.slice_offset) / 8;
    // Bits 8 to 10 are left free for pipe and bank: the low byte of total stays and the rest moves
    // up by 3. A total of 0x1234 gives 0x34 and 0x9000, with the bank and pipe bits ORed in
    // between.
    return gfx::bank_pipe_bits(x, y, p.swizzle_term, p.macro_width, p.bank_swap_width) | (total & 0xFF) |
           ((total << 3) & ~uint64_t(0x7FF));
}

bool surface_level_info(const gfx::SurfaceLayout& l, uint32_t image, uint32_t mips, uint32_t level,
                        uint32_t slice, LevelTable& out) {
    gfx::LevelView v;
    uint32_t swizzle = 0;
    if (!gfx::surface_level_geometry(l, image, mips, level, v, &swizzle)) return false;
    if (slice >= gfx::kMaxSurfaceSide) return false;
    const LevelRequest request{l.format,          l.width, l.height, l.depth, l.dim,
                               l.tile_mode & 0xF, 0,       false,    false};
    const LevelInfo info = gfx::compute_surface_level(request, level);
    const TileParams params = gfx::tile_params(info, slice, (swizzle >> 8) & 1, (swizzle >> 9) & 3);
    LevelTable t;
    t.width = v.width, t.height = v.height, t.bytes = v.bytes, t.pitch = v.pitch, t.address = v.address;
    t.table.resize(size_t(v.width) * v.height);
    uint64_t largest = 0;
    for (uint32_t y = 0; y < v.height; ++y)
        for (uint32_t x = 0; x < v.width; ++x) {
            const uint64_t o = tiled_element_offset(params, x, y);
            largest = std::max(largest, o);
            t.table[size_t(y) * v.width + x] = static_cast<uint32_t>(o);
        }
    t.span = largest + v.bytes;
    // Entries were already cut to 32 bits in the loop, so a table that overflowed is dropped here,
    // before out is touched. A span of exactly 4 GB passes.
    if (t.span > (uint64_t(1) << 32)) return false;
    out = std::move(t);
    return true;
}

std::vector<uint32_t> tile_offsets(const TileShape& s) {
    std::vector<uint32_t> table;
    const bool valid = s.width <= gfx::kMaxSurfaceSide && s.height <= gfx::kMaxSurfaceSide &&
                       s.slice < gfx::kMaxSurfaceSide && s.bpp >= 8 && s.bpp <= 128 && s.bpp % 8 == 0;
    if (!valid) return table;
    // A zero pitch means the rows are as wide as the surface. The 64-bit types keep the products
    // below from wrapping at 32 bits.
    const uint64_t p = s.pitch ? s.pitch : s.width, b = s.bpp;
    // Sizes without an order of their own, such as 96 bits, use the 32-bit order but still scale
    // by their real size b.
    const uint32_t order = (b == 8 || b == 16 || b == 64 || b == 128) ? s.bpp : 32;
    table.resize(size_t(s.width) * s.height);
    uint64_t largest = 0;
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            uint64_t o;
            if (s.tile_mode <= 1) {
                o = (y * p + x) * b / 8;
            } else if (s.tile_mode <= 3) {
                o = (gfx::pixel_index(x, y, 0, order, false) * b) / 8 +
                    ((p / 8) * (y / 8) + x / 8) * (b * 8) +
                    uint64_t(s.slice) * (p * b * ((uint64_t(s.height) + 7) / 8 * 8) / 8);
            } else {
                const uint64_t total = (gfx::pixel_index(x, y, 0, order, false) * b) / 8 +
                                       ((((p / 32) * (y / 16) + x / 32) * (b * 64)) +
                                        (p * b * ((uint64_t(s.height) + 15) / 16 * 16) / 8) * s.slice) /
                                           8;
                // With swizzle and slice 0, x = 8 and y = 0 give pipe 1 and bank 1, so bank_pipe
                // is 3 and lands as 0x300. Slice 1 flips the low bank bit and gives 0x100.
                const uint32_t pipe = ((x ^ y) >> 3) & 1;
                const uint32_t bank = (((x >> 3) ^ (y >> 5)) & 1) | ((((x ^ y) >> 4) & 1) << 1);
                const uint32_t pipe_sw = (s.swizzle >> 8) & 1, bank_sw = s.swizzle >> 9;
                const uint32_t bank_pipe =
                    ((pipe | bank << 1) ^ (pipe_sw + 2 * ((bank_sw + s.slice) & 3))) & 7;
                o = (total & 0xFF) | (uint64_t(bank_pipe) << 8) | ((total << 3) & ~uint64_t(0x7FF));
            }
            largest = std::max(largest, o);
            table[size_t(y) * s.width + x] = static_cast<uint32_t>(o);
        }
    if (table.empty() || largest + b / 8 > (uint64_t(1) << 32)) table.clear();
    return table;
}

void gather_elements(const uint8_t* tiled, uint8_t* linear, const std::vector<uint32_t>& table,
                     uint32_t bytes) {
    // The linear side is packed without row padding, so it must hold table.size() * bytes.
    for (size_t i = 0; i < table.size(); ++i) std::memcpy(linear + i * bytes, tiled + table[i], bytes);
}

void scatter_elements(const uint8_t* linear, uint8_t* tiled, const std::vector<uint32_t>& table,
                      uint32_t bytes) {
    // Bytes of the tiled side that no table entry covers, such as pitch padding, keep their old
    // content.
    for (size_t i = 0; i < table.size(); ++i) std::memcpy(tiled + table[i], linear + i * bytes, bytes);
}

}  // namespace tnrx::test
