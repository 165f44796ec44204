/*
 * Works out the geometry of one mip level: pitch, height, slices, size, alignments and the tile
 * mode it really gets. compute_surface_level shifts the sides down to the level, turns them into
 * blocks for block formats, settles the mode and hands the rest to linear_level, micro_level or
 * macro_level; mode 16 goes to linear_special instead. Higher levels are rounded to powers of two
 * and drop to simpler modes as they get small. Nothing here keeps state, so level_offset can
 * recompute the earlier levels to add up an offset.
 */
#include "gfx/surface/surface_level.h"

#include <algorithm>

namespace tnrx::gfx {
namespace {

uint32_t round_up(uint32_t v, uint32_t a) { return a == 0 ? v : (v + a - 1) / a * a; }

// Modes 5, 6, 9 and 10 trade macro tile width for height: 32 x 16 becomes 16 x 32 at 2 and 8 x 64
// at 4, the same 512 elements.
uint32_t aspect(uint32_t mode) {
    if (mode == 5 || mode == 9) return 2;
    if (mode == 6 || mode == 10) return 4;
    return 1;
}

// The expansion of a requested mode by sample count and slice size.
uint32_t expand_mode(uint32_t m, uint32_t aa, bool multi, bool tile_slices_exceed) {
    // aa is the base-2 logarithm of the sample count. Mode 2 with more than one sample goes to 4;
    // mode 3 goes to 7 with 2 or 4 samples, and to 2 with more samples or for single-sampled
    // depth.
    const uint32_t samples = 1u << aa;
    switch (m) {
        case 2: return aa != 0 ? 4 : 2;
        case 3: return (samples == 2 || samples == 4) ? 7 : multi ? 2 : 3;
        // Each thick mode's thin form: 2D, 2D bank-swapped, 3D, 3D bank-swapped.
        case 7: return tile_slices_exceed ? 4 : m;
        case 11: return tile_slices_exceed ? 8 : m;
        case 13: return tile_slices_exceed ? 12 : m;
        case 15: return tile_slices_exceed ? 14 : m;
        default: return m;
    }
}

struct Dims {
    uint32_t w, h, slices;
};

LevelInfo linear_level(uint32_t t, uint32_t bpp, uint32_t aa, Dims d, uint32_t level, uint32_t dim,
                       bool display) {
    // Outside mode 0 a row fills at least 2048 bits, that is 256 bytes: 8-bit elements align to
    // 256, 32-bit ones to 64.
    uint32_t pitch_align = t == 0 ? 1 : std::max(64u, 2048 / bpp);
    if (level > 0) {
        d.w = next_pow2(d.w);
        d.h = next_pow2(d.h);
        if (!(dim == 3 && d.slices < 2)) d.slices = next_pow2(d.slices);
    }
    if (display) pitch_align = round_up(pitch_align, 32);
    LevelInfo r;
    r.pitch = round_up(d.w, pitch_align);
    r.size = (uint64_t(d.h) * (uint64_t(bpp) << aa) * (uint64_t(d.slices) << aa) * r.pitch + 7) / 8;
    r.height = d.h;
    r.depth = d.slices;
    r.tile_mode = t;
    r.base_align = t == 1 ? 256 : 1;
    r.pitch_align = pitch_align;
    r.height_align = 1;
    r.bpp = bpp;
    return r;
}

LevelInfo micro_level(uint32_t t, uint32_t bpp, uint32_t samples, Dims d, uint32_t level, uint32_t pad_dims,
                      bool cube, bool display) {
    if (level > 0) {
        d.w = next_pow2(d.w);
        d.h = next_pow2(d.h);
        if (cube) {
            pad_dims = d.slices < 2 ? 2 : 0;
        } else {
            d.slices = next_pow2(d.slices);
        }
        if (t == 3) t = d.slices > 3 ? 3 : 2;
    }
    if (pad_dims != 1) d.h = round_up(d.h, 8);
    // pad_dims 2 keeps the slices of a thin mode as they are: the base of a cube stays at 6 faces,
    // while its higher levels come here with 0 and round up to 8.
    if (pad_dims == 0 || is_thick_mode(t)) {
        if (cube) d.slices = next_pow2(d.slices);
        if (is_thick_mode(t)) d.slices = round_up(d.slices, 4);
    }
    // Eight rows of the aligned pitch fill at least 256 bytes: 8-bit elements with one sample
    // align to 32 in a thin mode and to 8 in a thick one, where four slices share it.
    uint32_t pitch_align = std::max(8u, (256 / bpp / samples) / mode_thickness(t));
    if (display) pitch_align = round_up(pitch_align, 32);
    LevelInfo r;
    r.pitch = round_up(d.w, pitch_align);
    r.height = d.h;
    r.depth = d.slices;
    r.size = (uint64_t(bpp) * samples * d.h * d.slices * r.pitch + 7) / 8;
    r.tile_mode = t;
    r.base_align = 256;
    r.pitch_align = pitch_align;
    r.height_align = 8;
    r.bpp = bpp;
    return r;
}

// A macro-tiled level: alignment from mode t, mode r reported; limit is the level's own width.
LevelInfo macro_level(uint32_t t, uint32_t r, uint32_t bpp, uint32_t aa, Dims d, uint32_t limit,
                      uint32_t pad_dims, bool cube) {
    const uint32_t samples = 1u << aa;
    const MacroAlign a = macro_tile_size(t, bpp, samples);
    uint32_t q = 0;
    if (is_bank_swapped(t)) {
        const uint32_t s = is_thick_mode(t) ? 4 : samples;
        const uint32_t per_tile = samples < 2048 / (bpp * 8) ? 1 : samples * bpp * 8 / 2048;
        q = bank_swapped_width(t, bpp, s, per_tile, limit);
    }
    LevelInfo out;
    out.pitch_align = std::max(q, a.pitch_align);
    out.pitch = round_up(d.w, out.pitch_align);
    out.height = round_up(d.h, a.height_align);
    if (pad_dims == 0 || is_thick_mode(t)) {
        if (cube) d.slices = next_pow2(d.slices);
        if (is_thick_mode(t) && is_thick_mode(r)) d.slices = round_up(d.slices, 4);
    }
    out.depth = d.slices;
    out.size = ((uint64_t(bpp) << aa) * out.height * d.slices * out.pitch + 7) / 8;
    out.tile_mode = r;
    out.base_align = a.base_align;
    out.height_align = a.height_align;
    out.bpp = bpp;
    return out;
}

// Lays levels out with no alignment and no rounding to powers of two: a block-format width of 100
// gives (50 + 3) / 4 = 13 at level 1, where the other modes start from 16. A format of unknown
// size still gets its pitch and height, with size 0.
LevelInfo linear_special(const LevelRequest& q, uint32_t bpp, uint32_t level) {
    const bool bc = is_bc_format(q.format);
    uint32_t pitch = std::max(1u, q.width >> level);
    if (bc) pitch = std::max(1u, ((q.width >> level) + 3) / 4);
    const uint32_t hl = std::max(1u, q.height >> level);
    uint32_t h = 0, slices = 0;
    switch (q.dim) {
        case 0:
            h = 1;
            slices = 1;
            break;
        case 1:
            h = hl;
            slices = 1;
            break;
        case 2:
            h = hl;
            slices = std::max(1u, q.depth >> level);
            break;
        case 3:
            h = hl;
            slices = q.depth < 7 ? 6 : q.depth;
            break;
        case 4:
            h = 1;
            slices = q.depth;
            break;
        case 5:
            h = hl;
            slices = q.depth;
            break;
        default: break;
    }
    if (bc) h = (h + 3) / 4;
    h = std::max(1u, h);
    LevelInfo r;
    r.pitch = pitch;
    r.height = h;
    r.depth = slices;
    r.size = uint64_t(pitch) * slices * (uint64_t(bpp) << q.aa) * h / 8;
    r.tile_mode = 0;
    r.base_align = r.pitch_align = r.height_align = 1;
    r.bpp = bpp;
    return r;
}

}  // namespace

uint32_t format_bits(uint32_t format) {
    const uint32_t f = format & 0x3F;
    if (f >= 1 && f <= 3) return 8;
    if (f >= 5 && f <= 12) return 16;
    if (f >= 13 && f <= 27) return 32;
    if (f >= 28 && f <= 32) return 64;
    if (f == 34 || f == 35) return 128;
    if (f == 49 || f == 52) return 64;
    if (f == 50 || f == 51 || f == 53) return 128;
    return 0;
}

bool is_bc_format(uint32_t format) { return (format & 0x3F) >= 49 && (format & 0x3F) <= 53; }
bool is_macro_tiled(uint32_t mode) { return mode > 3; }
bool is_thick_mode(uint32_t mode) { return mode == 3 || mode == 7 || mode == 11 || mode == 13 || mode == 15; }
uint32_t mode_thickness(uint32_t mode) { return is_thick_mode(mode) ? 4 : 1; }
bool is_bank_swapped(uint32_t mode) { return (mode >= 8 && mode <= 11) || mode == 14 || mode == 15; }

// Gives 1 for 0 and keeps a power of two; v must not exceed 2^31, or no 32-bit power would end the
// loop.
uint32_t next_pow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

MacroAlign macro_tile_size(uint32_t mode, uint32_t bpp, uint32_t samples) {
    const uint32_t a = aspect(mode) == 2 ? 1 : aspect(mode) == 4 ? 2 : 0;
    const uint32_t mw = 32 >> a, mh = aspect(mode) == 2 ? 32 : aspect(mode) == 4 ? 64 : 16;
    const uint32_t th = mode_thickness(mode);
    MacroAlign r;
    // Narrow elements need more tiles to fill 256 bytes: at 8 bits in mode 4 with one sample the
    // factor is 32 / 8 = 4 and the pitch aligns to 128, while at 32 bits it stays at 32.
    r.pitch_align = std::max(mw, ((256 / bpp) / (8 * th) / samples) * mw);
    r.height_align = mh;
    if (th == 1)
        r.base_align = std::max(samples * bpp * mh * r.pitch_align / 8, samples * (bpp * mh * mw / 8));
    else r.base_align = std::max(256u, bpp * mh * r.pitch_align / 2);
    const uint32_t v = samples * bpp * th * 8;
    if (v > 2047) r.base_align /= v / 2048;
    return r;
}

uint32_t bank_swapped_width(uint32_t mode, uint32_t bpp, uint32_t samples, uint32_t slices_per_tile,
                            uint32_t limit) {
    const uint32_t spt = std::max(1u, slices_per_tile);
    const uint32_t max_div = std::max(1u, bpp * samples * aspect(mode) * 2 / spt);
    const uint32_t min_div = std::max(1u, samples * bpp * 8 / spt);
    const uint32_t swap_max = 16384 / max_div, swap_width = (128 / bpp) * 32, swap_min = 8192 / min_div;
    // Holds swap_width between swap_min and swap_max, then halves it until it is under twice the
    // level's width. Mode 8 at 32 bits and one sample has limits 32 and 256 and width 128; a level
    // 50 wide brings it to 64. The test for 0 ends the loop when limit is 0.
    uint32_t q = swap_max < swap_width ? swap_max : swap_min < swap_width ? swap_width : swap_min;
    while (q != 0 && uint64_t(q) >= 2 * uint64_t(limit)) q /= 2;
    return q;
}

LevelInfo compute_surface_level(const LevelRequest& q, uint32_t level) {
    if (q.width > kMaxSurfaceSide || q.height > kMaxSurfaceSide || q.depth > kMaxSurfaceSide ||
        q.aa > kMaxSurfaceAa || level > kMaxSurfaceLevel)
        return {};
    const uint32_t bpp = format_bits(q.format);
    if (q.tile_mode == 16) return linear_special(q, bpp, level);
    if (bpp == 0) return {};
    const uint32_t hl = std::max(1u, q.height >> level);
    Dims d{std::max(1u, q.width >> level), 0, 0};
    switch (q.dim) {
        case 0:
            d.h = 1;
            d.slices = 1;
            break;
        case 2:
            d.h = hl;
            d.slices = std::max(1u, q.depth >> level);
            break;
        case 3:
            d.h = hl;
            d.slices = q.depth < 7 ? 6 : q.depth;
            break;
        case 4:
            d.h = 1;
            d.slices = q.depth;
            break;
        case 5:
        case 7:
            d.h = hl;
            d.slices = q.depth;
            break;
        case 1:
        case 6:
            d.h = hl;
            d.slices = 1;
            break;
        default: break;
    }
    if (is_bc_format(q.format)) {
        if (level == 0) {
            d.w = (d.w + 3) / 4;
            d.h = std::max(1u, (d.h + 3) / 4);
        } else {
            // Higher levels round to a power of two before the division: width 100 at level 1 goes
            // from 50 to 64 and so to 16 blocks.
            d.w = (q.width >> level) < 2 ? 1 : std::max(1u, next_pow2(d.w) / 4);
            d.h = std::max(1u, next_pow2(d.h) / 4);
        }
    }
    const uint32_t samples = 1u << q.aa;
    const uint32_t pad_dims = (q.dim == 3 && level == 0) ? 2 : 0;
    const bool multi = q.aa != 0 || q.is_depth;
    const bool cube = q.dim == 3;
    const uint32_t m = q.tile_mode & 0xF;
    uint32_t t = expand_mode(m, q.aa, multi, multi || mode_thickness(m) * bpp * 8 >= 4096);
    if (level == 0) {
        if (t <= 1) return linear_level(t, bpp, q.aa, d, level, q.dim, q.is_display);
        if (t <= 3) return micro_level(t, bpp, samples, d, level, pad_dims, cube, q.is_display);
        return macro_level(t, t, bpp, q.aa, d, d.w, pad_dims, cube);
    }
    // Bank swapping applies to level 0 alone: 8 to 11 fall to 4 to 7, and 14 and 15 to 12 and 13.
    if (is_bank_swapped(t)) t = t >= 14 ? t - 2 : t - 4;
    const uint32_t weight = bpp * samples * mode_thickness(t);
    const uint32_t width_factor = weight >= 32 ? 1 : 256 / (weight * 8);
    if (is_macro_tiled(t)) {
        const uint32_t mw = (t == 5 || t == 9) ? 16 : (t == 6 || t == 10) ? 8 : 32;
        const uint32_t mh = (t == 5 || t == 9) ? 32 : (t == 6 || t == 10) ? 64 : 16;
        // A level smaller than a macro tile goes micro-tiled: at 8 bits in mode 4 width_factor is
        // 4, so 64 x 64 falls short of 128 across and becomes mode 2, while at 32 bits it stays
        // macro-tiled.
        if (next_pow2(d.w) < width_factor * mw || next_pow2(d.h) < mh) t = is_thick_mode(t) ? 3 : 2;
    }
    if (is_thick_mode(t) && d.slices <= 2) {
        if (t == 3) t = 2;
        else if (t == 13) t = 12;
        else if (t == 7) t = 4;
    }
    // The mode may have changed above, so the sample count has to be applied again: micro mode 2
    // with more than one sample goes back to 4.
    t = expand_mode(t, q.aa, multi, multi || mode_thickness(t) / (2048 / (bpp * 8)) > 1);
    if (t <= 1) return linear_level(t, bpp, q.aa, d, level, q.dim, q.is_display);
    if (t <= 3) return micro_level(t, bpp, samples, d, level, pad_dims, cube, q.is_display);
    // Macro-tiled at a higher level.
    const Dims unpadded = d;
    Dims p{next_pow2(d.w), next_pow2(d.h), d.slices};
    uint32_t pad = 0;
    if (!cube) p.slices = next_pow2(p.slices);
    else pad = p.slices < 2 ? 2 : 0;
    const uint32_t r = (t == 7 && p.slices < 4) ? 4 : t;
    // A thick mode that turned thin on the way is tested again with the thin width: 64 x 64 with 2
    // slices at 8 bits passed as mode 7, but 64 is below 4 x 32, so it becomes mode 2.
    if ((m == 7 || m == 11 || m == 13 || m == 15) && !is_thick_mode(t)) {
        const MacroAlign a = macro_tile_size(m, bpp, samples);
        if (next_pow2(d.w) < std::max(1u, 32 / bpp) * a.pitch_align || next_pow2(d.h) < a.height_align)
            return micro_level(2, bpp, samples, unpadded, level, pad, cube, q.is_display);
    }
    return macro_level(t, r, bpp, q.aa, p, d.w, pad, cube);
}

// The offset counts from the start of the mip data, so level 1 gives 0. base is a copy, so
// changing its mode, samples and flags does not touch the caller's request.
uint32_t level_offset(LevelRequest base, uint32_t tile_mode, uint32_t swizzle, uint32_t level) {
    base.tile_mode = tile_mode;
    base.aa = 0;
    base.is_depth = base.is_display = false;
    uint64_t offset = 0;
    uint32_t previous_size = 0, previous_mode = tile_mode;
    for (uint32_t i = 1; i <= level; ++i) {
        const LevelInfo info = compute_surface_level(base, i);
        const uint64_t pad =
            info.base_align ? (info.base_align - offset % info.base_align) % info.base_align : 0;
        offset += previous_size + pad;
        // The low swizzle bits are added where micro tiling begins, as in calc_surface_layout; if
        // level 1 is already micro-tiled they are not added.
        if (info.tile_mode < 4 && previous_mode >= 4 && i >= 2) offset += swizzle & 0xFFFF;
        previous_size = static_cast<uint32_t>(info.size);
        previous_mode = info.tile_mode;
    }
    return static_cast<uint32_t>(offset);
}

}  // namespace tnrx::gfx
