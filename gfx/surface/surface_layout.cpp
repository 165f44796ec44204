/*
 * Completes a surface record from its dimensions, format and use. calc_surface_layout settles the
 * tile mode and the mip count first, since compute_surface_level derives the levels from the mode;
 * it then takes size, alignment and pitch from level 0 and adds up the offsets of the higher
 * levels. Sums stay in 64 bits until the end, where a result too big for the record is caught.
 * Bits 16 to 23 of the swizzle carry the first level that is no longer macro-tiled.
 */
#include "gfx/surface/surface_layout.h"

#include <algorithm>

#include "gfx/surface/surface_level.h"

namespace tnrx::gfx {
namespace {

uint32_t bit_length(uint32_t v) {
    uint32_t n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

void set_first_micro_level(SurfaceLayout& l, uint32_t level) {
    l.swizzle = (l.swizzle & ~0xFF0000u) | (level << 16);
}

// Mode 16 counts as macro-tiled by number but is laid out linearly, so it is taken out here.
bool macro_not_special(uint32_t mode) { return is_macro_tiled(mode) && mode != 16; }

}  // namespace

void calc_surface_layout(SurfaceLayout& l) {
    bool chose_tiled = false;
    uint32_t small_factor = 1;
    if (l.tile_mode == 0 || l.tile_mode == 32) {
        const bool fix = l.tile_mode == 32;
        if (l.dim == 0 && !(l.use & kUseDepthBuffer) && l.aa == 0) {
            l.tile_mode = 1;
        } else {
            l.tile_mode = (l.dim == 2 && !(l.use & kUseColorBuffer)) ? 7 : 4;
            chose_tiled = true;
        }
        if (fix && is_bc_format(l.format)) small_factor = 4;
    }
    if (l.mip_levels < 2) {
        l.mip_levels = 1;
    } else {
        uint32_t largest = std::max(l.width, l.height);
        if (l.dim == 2 && l.depth >= largest) largest = l.depth;
        l.mip_levels = std::min(l.mip_levels, bit_length(largest));
        // The record holds 13 mip offsets: 14 levels at most.
        l.mip_levels = std::min(l.mip_levels, 14u);
    }
    set_first_micro_level(l, macro_not_special(l.tile_mode) ? 13 : 0);
    l.mip_offsets[0] = 0;
    if (l.mip_levels == 0) {
        l.mip_size = 0;
        return;
    }
    LevelRequest q{l.format,
                   l.width,
                   l.height,
                   l.depth,
                   l.dim,
                   l.tile_mode,
                   l.aa,
                   (l.use & kUseDepthBuffer) != 0,
                   (l.use & kUseScanBuffer) != 0};
    LevelInfo info = compute_surface_level(q, 0);
    if (chose_tiled) {
        // The level arithmetic can answer with another mode, such as 4 for 7 at 128 bits per
        // element. The chosen mode follows it and level 0 is computed again, so the stored mode
        // and sizes agree.
        if (info.tile_mode != l.tile_mode) {
            l.tile_mode = q.tile_mode = info.tile_mode;
            info = compute_surface_level(q, 0);
            if (!macro_not_special(l.tile_mode)) set_first_micro_level(l, 0);
        }
        // A surface below the macro alignment both ways drops to micro tiling: at 32 bits mode 4
        // aligns to 32 x 16, so 16 x 8 becomes mode 2.
        if (uint64_t(l.width) < uint64_t(info.pitch_align) * small_factor &&
            uint64_t(l.height) < uint64_t(info.height_align) * small_factor) {
            l.tile_mode = q.tile_mode = l.tile_mode == 7 ? 3 : 2;
            info = compute_surface_level(q, 0);
            set_first_micro_level(l, 0);
        }
    }
    uint64_t image_size = info.size;
    l.alignment = info.base_align;
    l.pitch = info.pitch;
    uint64_t mip_size = 0;
    if (l.mip_levels > 1) {
        uint32_t current = l.tile_mode;
        LevelInfo previous = compute_surface_level(q, 1);
        if (macro_not_special(current) && !is_macro_tiled(previous.tile_mode)) {
            set_first_micro_level(l, 1);
            current = previous.tile_mode;
        }
        const uint64_t pad1 = previous.base_align ? (previous.base_align - image_size % previous.base_align) %
                                                        previous.base_align
                                                  : 0;
        uint64_t offsets[13] = {};
        for (uint32_t i = 2; i < l.mip_levels; ++i) {
            const LevelInfo level = compute_surface_level(q, i);
            uint64_t extra = 0;
            // The first micro-tiled level after macro-tiled ones is shifted by the low swizzle
            // bits; current changes with it, so this happens once.
            if (macro_not_special(current) && !is_macro_tiled(level.tile_mode)) {
                set_first_micro_level(l, i);
                extra = l.swizzle & 0xFFFF;
                current = level.tile_mode;
            }
            const uint64_t prev_size = static_cast<uint32_t>(previous.size);
            const uint64_t pad =
                level.base_align ? (level.base_align - prev_size % level.base_align) % level.base_align : 0;
            offsets[i - 1] = offsets[i - 2] + prev_size + pad + extra;
            previous = level;
        }
        // offsets[0] must still be 0 here and in the loop, where it places level 1 at the start of
        // the mip data; only the next line gives it the distance from the image to the mips.
        mip_size = static_cast<uint32_t>(previous.size) + offsets[l.mip_levels - 2];
        offsets[0] = image_size + pad1;
        for (uint32_t i = 0; i < 13; ++i) l.mip_offsets[i] = static_cast<uint32_t>(offsets[i]);
        for (uint32_t i = 0; i < 13; ++i)
            if (offsets[i] > UINT32_MAX) mip_size = uint64_t(1) << 32;
    } else {
        l.mip_offsets[0] = 0;
    }
    if ((l.format & 0xFFF) == 0x81 && l.alignment != 0) {
        // A second part of half the size follows, aligned, with its start in mip_offsets[0]: 1000
        // bytes at alignment 256 put it at 1024, 1524 in all.
        const uint64_t second = (image_size + l.alignment - 1) / l.alignment * l.alignment;
        l.mip_offsets[0] = static_cast<uint32_t>(second);
        image_size = second + image_size / 2;
    }
    if (image_size > UINT32_MAX || mip_size > UINT32_MAX) {
        // A surface that cannot exist in the 4 GB guest space: reported empty.
        image_size = mip_size = 0;
        l.alignment = 0;
        for (uint32_t& o : l.mip_offsets) o = 0;
    }
    l.image_size = static_cast<uint32_t>(image_size);
    l.mip_size = static_cast<uint32_t>(mip_size);
}

}  // namespace tnrx::gfx
