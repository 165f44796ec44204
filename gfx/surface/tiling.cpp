/*
 * Works out where each element of a tiled surface level lies in guest memory, and hands that
 * description to the copies between the tiled image and dense rows. A walk is built in two steps:
 * the geometry of the chosen level and slice is set first, then finish_walk derives per-element
 * offset tables from pixel_index. tile_walk starts from a bare shape, while surface_level_walk
 * starts from a full layout and goes through surface_level_geometry and tile_params. Both measure
 * the result with walk_span, or bound it first, and refuse walks that reach past 4 GiB.
 */
#include "gfx/surface/tiling.h"

#include "gfx/surface/tile_start.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tnrx::gfx {
namespace {

uint32_t bit(uint32_t v, uint32_t n) { return (v >> n) & 1; }

LevelRequest addressing_request(const SurfaceLayout& l) {
    // Addressing ignores aa and the depth and display flags, and takes mode 16 as mode 0.
    return LevelRequest{l.format, l.width, l.height, l.depth, l.dim, l.tile_mode & 0xF, 0, false, false};
}

}  // namespace

// Interleaves coordinate bits into an element's position within its 8 by 8 micro tile, b[0] being
// the lowest bit. With 32 bits per element, x = 5 and y = 3 give bits 1, 0, 1, 1, 1, 0, which is
// index 29. Sizes without a case of their own take the 32-bit order.
uint32_t pixel_index(uint32_t x, uint32_t y, uint32_t z, uint32_t bpp, bool thick) {
    uint32_t b[6];
    switch (bpp) {
        case 8:
            // Here y bits 1 and 0 trade places, so row 2 comes at index 8 and row 1 at index 16.
            b[0] = bit(x, 0);
            b[1] = bit(x, 1);
            b[2] = bit(x, 2);
            b[3] = bit(y, 1);
            b[4] = bit(y, 0);
            b[5] = bit(y, 2);
            break;
        case 16:
            b[0] = bit(x, 0);
            b[1] = bit(x, 1);
            b[2] = bit(x, 2);
            b[3] = bit(y, 0);
            b[4] = bit(y, 1);
            b[5] = bit(y, 2);
            break;
        case 64:
            b[0] = bit(x, 0);
            b[1] = bit(y, 0);
            b[2] = bit(x, 1);
            b[3] = bit(x, 2);
            b[4] = bit(y, 1);
            b[5] = bit(y, 2);
            break;
        case 128:
            b[0] = bit(y, 0);
            b[1] = bit(x, 0);
            b[2] = bit(x, 1);
            b[3] = bit(x, 2);
            b[4] = bit(y, 1);
            b[5] = bit(y, 2);
            break;
        default:
            b[0] = bit(x, 0);
            b[1] = bit(x, 1);
            b[2] = bit(y, 0);
            b[3] = bit(x, 2);
            b[4] = bit(y, 1);
            b[5] = bit(y, 2);
            break;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < 6; ++i) v |= b[i] << i;
    // Four slices share a thick micro tile, 64 elements apart. Only the low two bits of z count,
    // so callers may pass a plain slice number.
    if (thick) v |= bit(z, 0) << 6 | bit(z, 1) << 7;
    return v;
}

TileParams tile_params(const LevelInfo& info, uint32_t slice, uint32_t pipe_swizzle, uint32_t bank_swizzle) {
    TileParams p;
    p.tile_mode = info.tile_mode;
    p.bpp = info.bpp;
    p.pitch = info.pitch;
    p.height = info.height;
    p.slice = slice;
    if (info.tile_mode <= 1) return p;
    const bool thick = is_thick_mode(info.tile_mode);
    p.thickness = thick ? 4 : 1;
    // Slices of a thick mode are stored in slabs of four, so slice 5 starts at slab 1. With pitch
    // 64, height 64 and 32 bits that is 65536 bytes.
    p.slice_offset = uint64_t(slice / p.thickness) *
                     ((uint64_t(info.pitch) * info.bpp * info.height * p.thickness + 7) / 8);
    p.micro_bytes = 8 * p.thickness * info.bpp;
    if (!is_macro_tiled(info.tile_mode)) return p;
    const uint32_t mode = info.tile_mode;
    // Each of the three shapes holds 512 elements, and both sides stay powers of two because
    // macro_part divides by shifting.
    p.macro_width = (mode == 5 || mode == 9) ? 16 : (mode == 6 || mode == 10) ? 8 : 32;
    p.macro_height = (mode == 5 || mode == 9) ? 32 : (mode == 6 || mode == 10) ? 64 : 16;
    p.macro_bytes = p.thickness * info.bpp * p.macro_height * p.macro_width / 8;
    if (is_bank_swapped(mode))
        p.bank_swap_width = bank_swapped_width(mode, info.bpp, p.thickness, 1, info.pitch);
    // Bit 0 of the term is the pipe and the bank sits above it. A step of 2 per slab therefore
    // moves to the next bank and keeps the pipe, while a step of 1 changes the pipe.
    const uint32_t rotation = mode < 12 ? 2 : 1;
    p.swizzle_term = pipe_swizzle + 2 * bank_swizzle + (slice / p.thickness) * rotation;
    return p;
}

// Leaves out and swizzle_out untouched on failure; swizzle_out may be null.
bool surface_level_geometry(const SurfaceLayout& l, uint32_t image, uint32_t mips, uint32_t level,
                            LevelView& out, uint32_t* swizzle_out) {
    if (level > kMaxSurfaceLevel) return false;
    const LevelRequest q = addressing_request(l);
    const LevelInfo info = compute_surface_level(q, level);
    if (info.bpp == 0) return false;
    uint32_t swizzle = l.swizzle, mips_base = mips;
    // When the base and level 1 are both macro-tiled, bits 8 to 10 of the mips address are
    // swizzle, not address: 0x12345600 splits into swizzle 0x600 and base 0x12345000. The test
    // looks at level 1 rather than the requested level, so every mip level shares one base even
    // where a smaller one drops to another mode.
    if (level > 0 && is_macro_tiled(q.tile_mode) && is_macro_tiled(compute_surface_level(q, 1).tile_mode)) {
        swizzle = (l.swizzle & ~0x700u) | (mips & 0x700u);
        mips_base = mips & ~0x700u;
    }
    LevelView v;
    v.width = std::max(1u, l.width >> level);
    v.height = std::max(1u, l.height >> level);
    // Block formats are addressed by 4 by 4 blocks, rounded up: a width of 10 becomes 3.
    if (is_bc_format(l.format)) {
        v.width = (v.width + 3) / 4;
        v.height = (v.height + 3) / 4;
    }
    v.bytes = info.bpp / 8;
    v.pitch = info.pitch;
    v.address = level == 0 ? image : mips_base + level_offset(q, q.tile_mode, l.swizzle, level);
    out = v;
    if (swizzle_out) *swizzle_out = swizzle;
    return true;
}

uint64_t tile_span(const TileShape& s) { return walk_span(tile_walk(s)); }

// The caller provides tile_span(shape) readable bytes at tiled, and room for height rows of width
// elements at linear, packed without the pitch's padding.
void detile_surface(const uint8_t* tiled, uint8_t* linear, const TileShape& shape) {
    walk_gather(tiled, linear, tile_walk(shape));
}

// Padding elements beyond width and height keep what the tiled image held.
void retile_surface(const uint8_t* linear, uint8_t* tiled, const TileShape& shape) {
    walk_scatter(linear, tiled, tile_walk(shape));
}

}  // namespace tnrx::gfx

namespace tnrx::gfx {
namespace {

using tiling_detail::macro_address;
using tiling_detail::MacroPart;
using tiling_detail::tile_start;

// Fills rel/spread/run/max_end from the element order inside a micro tile.
void finish_walk(TileWalk& w, uint32_t order, uint32_t z, bool thick) {
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t rel = pixel_index(x, y, z, order, thick) * w.bytes;
            w.rel[y * 8 + x] = static_cast<uint16_t>(rel);
            // Macro offsets leave bits 8 to 10 free for bank and pipe, as macro_address does: rel
            // 0x134 becomes 0x834. Adding this to a tile start is exact only if the start's byte
            // total is a multiple of 256, which tile_start reports.
            w.spread[y * 8 + x] =
                w.kind == TileWalk::Kind::kMacro ? (rel & 0xFF) | ((rel << 3) & ~0x7FFu) : rel;
        }
    w.run = 1;
    // Finds the longest run of 2, 4 or 8 elements that is contiguous at every aligned x. The
    // 32-bit order gives 4, as y bit 0 comes before x bit 2.
    for (uint32_t next = 2; next <= 8; next *= 2) {
        bool contiguous = true;
        for (uint32_t i = 0; i < 64 && contiguous; i += next)
            for (uint32_t j = 1; j < next; ++j)
                if (w.spread[i + j] != w.spread[i] + j * w.bytes) contiguous = false;
        if (!contiguous) break;
        w.run = next;
    }
    w.max_end = 0;
    for (uint32_t s : w.spread) w.max_end = std::max(w.max_end, s + w.bytes);
    // The fewest rows whose elements fill an aligned contiguous block of at least a cache
    // line in every group (8 when none do: then the whole tile).
    w.rows = 8;
    // Two rows of 32-bit elements make 64 bytes and are the first group to pass; one-byte elements
    // never reach 64 before the whole tile and keep 8.
    for (uint32_t r = 1; r < 8 && w.rows == 8; r *= 2) {
        bool together = r * 8 * w.bytes >= 64;
        for (uint32_t g = 0; g < 8 && together; g += r) {
            uint32_t lo = ~0u, hi = 0;
            for (uint32_t i = g * 8; i < (g + r) * 8; ++i)
                lo = std::min(lo, w.spread[i]), hi = std::max(hi, w.spread[i] + w.bytes);
            together = hi - lo == r * 8 * w.bytes && lo % (r * 8 * w.bytes) == 0;
        }
        if (together) w.rows = r;
    }
}

// A cheap upper bound of walk_span: the last tile starts furthest (micro), or the largest
// byte total with every bank and pipe bit set (macro).
uint64_t span_bound(const TileWalk& w) {
    // Width and height must not be zero here, or the subtraction wraps.
    const uint32_t tx = (w.width + 7) / 8 - 1, ty = (w.height + 7) / 8 - 1;
    if (w.kind == TileWalk::Kind::kLinear) return ((w.row0 + w.height - 1) * w.pitch + w.width) * w.bytes;
    if (w.kind == TileWalk::Kind::kMicro)
        return w.slice_offset + (uint64_t(tx) + uint64_t(w.pitch / 8) * ty) * w.micro_bytes + w.max_end;
    const uint64_t macro =
        uint64_t(tx * 8 / w.macro_width) + uint64_t(w.pitch / w.macro_width) * (ty * 8 / w.macro_height);
    // 4096 bytes is the largest micro tile, 256 elements of 16 bytes, and 0x800 covers the bits
    // below the shifted part.
    const uint64_t total = (macro * w.macro_bytes + w.slice_offset) / 8 + 4096;
    return (total << 3) + 0x800;
}

}  // namespace

TileWalk tile_walk(const TileShape& s) {
    TileWalk w;
    const bool valid = s.width <= kMaxSurfaceSide && s.height <= kMaxSurfaceSide &&
                       s.slice < kMaxSurfaceSide && s.bpp >= 8 && s.bpp <= 128 && s.bpp % 8 == 0;
    if (!valid || s.width == 0 || s.height == 0) return w;
    // A zero pitch means rows as long as the width.
    const uint64_t p = s.pitch ? s.pitch : s.width, b = s.bpp;
    w.width = s.width, w.height = s.height, w.bytes = s.bpp / 8, w.pitch = uint32_t(p);
    const uint32_t order = (b == 8 || b == 16 || b == 64 || b == 128) ? s.bpp : 32;
    if (s.tile_mode <= 1) {
        w.kind = TileWalk::Kind::kLinear;
    } else if (s.tile_mode <= 3) {
        w.kind = TileWalk::Kind::kMicro;
        w.micro_bytes = uint32_t(b * 8);
        w.slice_offset = uint64_t(s.slice) * (p * b * ((uint64_t(s.height) + 7) / 8 * 8) / 8);
    } else {
        w.kind = TileWalk::Kind::kMacro;
        w.macro_width = 32, w.macro_height = 16, w.macro_bytes = uint32_t(b * 64);
        w.slice_offset = (p * b * ((uint64_t(s.height) + 15) / 16 * 16) / 8) * s.slice;
        // The slice rotates the bank modulo 4: swizzle 0x600 holds bank 3, so slice 2 uses bank 1
        // and the term is 2.
        w.swizzle_term = ((s.swizzle >> 8) & 1) + 2 * (((s.swizzle >> 9) + s.slice) & 3);
    }
    finish_walk(w, order, 0, false);
    // The exact span is computed only when the cheap bound exceeds 4 GiB. A kNone walk copies
    // nothing and has span 0.
    if (span_bound(w) > (uint64_t(1) << 32) && walk_span(w) > (uint64_t(1) << 32))
        w.kind = TileWalk::Kind::kNone;
    return w;
}

// Writes out and walk together at the very end, so a false return leaves both as they were.
bool surface_level_walk(const SurfaceLayout& l, uint32_t image, uint32_t mips, uint32_t level, uint32_t slice,
                        LevelView& out, TileWalk& walk) {
    LevelView v;
    uint32_t swizzle = 0;
    if (!surface_level_geometry(l, image, mips, level, v, &swizzle)) return false;
    if (slice >= kMaxSurfaceSide) return false;
    const LevelInfo info = compute_surface_level(addressing_request(l), level);
    // Uses the swizzle returned by the geometry, which for mip levels may come from the mips
    // address.
    const TileParams p = tile_params(info, slice, (swizzle >> 8) & 1, (swizzle >> 9) & 3);
    TileWalk w;
    w.width = v.width, w.height = v.height, w.bytes = v.bytes, w.pitch = p.pitch;
    if (p.tile_mode <= 1) {
        w.kind = TileWalk::Kind::kLinear;
        // Linear slices are skipped as whole rows of the padded height, and the copy multiplies
        // them by the pitch.
        w.row0 = uint64_t(slice) * p.height;
    } else if (!is_macro_tiled(p.tile_mode)) {
        w.kind = TileWalk::Kind::kMicro;
        w.slice_offset = p.slice_offset, w.micro_bytes = p.micro_bytes;
    } else {
        w.kind = TileWalk::Kind::kMacro;
        w.slice_offset = p.slice_offset, w.macro_width = p.macro_width, w.macro_height = p.macro_height;
        w.macro_bytes = p.macro_bytes, w.bank_swap_width = p.bank_swap_width, w.swizzle_term = p.swizzle_term;
    }
    if (w.kind != TileWalk::Kind::kLinear) finish_walk(w, p.bpp, slice, p.thickness > 1);
    v.span = walk_span(w);
    if (v.span == 0 || v.span > (uint64_t(1) << 32)) return false;
    out = v;
    walk = w;
    return true;
}

// Returns one past the furthest byte touched, counted from the start of the tiled image and so
// including the slice offset.
uint64_t walk_span(const TileWalk& w) {
    if (w.kind == TileWalk::Kind::kNone || w.width == 0 || w.height == 0) return 0;
    // The last row counts only its width: 4 rows of 50 four-byte elements at pitch 64 end at (3 *
    // 64 + 50) * 4 = 968.
    if (w.kind == TileWalk::Kind::kLinear) return ((w.row0 + w.height - 1) * w.pitch + w.width) * w.bytes;
    uint64_t largest = 0;
    const uint32_t tiles_x = (w.width + 7) / 8, tiles_y = (w.height + 7) / 8;
    // When each tile (or macro tile) keeps to bytes of its own that lie further on for a
    // later column and row, the largest offset is in the last one: only it is looked at.
    uint32_t tx0 = 0, ty0 = 0;
    if (w.kind == TileWalk::Kind::kMicro && w.pitch / 8 >= tiles_x) {
        tx0 = tiles_x - 1, ty0 = tiles_y - 1;
    } else if (w.kind == TileWalk::Kind::kMacro && w.macro_bytes % 2048 == 0 && w.slice_offset % 2048 == 0 &&
               w.pitch / w.macro_width >= (w.width + w.macro_width - 1) / w.macro_width) {
        const uint32_t across = w.macro_width / 8, down = w.macro_height / 8;
        // Rounds down to the last macro tile's first micro tile, since bank and pipe bits decide
        // which tile inside it ends furthest. With 10 tiles across and 4 per macro tile, the scan
        // starts at 8.
        tx0 = (tiles_x - 1) / across * across, ty0 = (tiles_y - 1) / down * down;
    }
    for (uint32_t ty = ty0; ty < tiles_y; ++ty) {
        const uint32_t rows = std::min(8u, w.height - ty * 8);
        for (uint32_t tx = tx0; tx < tiles_x; ++tx) {
            const uint32_t cols = std::min(8u, w.width - tx * 8);
            uint64_t start = 0;
            MacroPart m{};
            const bool whole = tile_start(w, tx, ty, start, m);
            // max_end holds only for a full tile; in a clipped one the furthest element may lie
            // outside the level, so the remaining elements are checked singly.
            if (whole && rows == 8 && cols == 8) {
                largest = std::max(largest, start + w.max_end);
                continue;
            }
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < cols; ++x) {
                    const uint64_t o =
                        whole ? start + w.spread[y * 8 + x] : macro_address(m, w.rel[y * 8 + x]);
                    largest = std::max(largest, o + w.bytes);
                }
        }
    }
    return largest;
}

}  // namespace tnrx::gfx
