// The level arithmetic and the whole-surface layout: the known values, the tile-mode
// choices and fall-backs, mip chains and the guest dimension bounds.
#include <gtest/gtest.h>

#include <string>

#include "gfx/surface/surface_layout.h"
#include "gfx/surface/surface_level.h"

using namespace tnrx::gfx;

namespace {

LevelRequest req(uint32_t format, uint32_t w, uint32_t h, uint32_t mode, uint32_t aa = 0, uint32_t dim = 1,
                 uint32_t depth = 1) {
    return LevelRequest{format, w, h, depth, dim, mode, aa, false, false};
}

SurfaceLayout layout(uint32_t format, uint32_t w, uint32_t h, uint32_t mode, uint32_t levels = 1,
                     uint32_t use = 0, uint32_t dim = 1, uint32_t depth = 1) {
    SurfaceLayout l;
    l.format = format, l.width = w, l.height = h, l.tile_mode = mode, l.mip_levels = levels, l.use = use;
    l.dim = dim, l.depth = depth;
    calc_surface_layout(l);
    return l;
}

}  // namespace

TEST(SurfaceLevel, KnownLevelsOfEachTilingClass) {
    struct Case {
        LevelRequest q;
        uint64_t size;
        uint32_t pitch, height, base_align, pitch_align, height_align, mode;
    };
    const Case cases[] = {
        {req(0x1A, 1280, 720, 4), 3686400, 1280, 720, 2048, 32, 16, 4},
        {req(0x1A, 100, 10, 2), 6656, 104, 16, 256, 8, 8, 2},
        {req(0x1A, 100, 1, 1), 512, 128, 1, 256, 64, 1, 1},
        {req(0x1A, 100, 3, 0), 1200, 100, 3, 1, 1, 1, 0},
        // BC1 100x100: 25x25 blocks of 8 bytes, macro-aligned to 32x32.
        {req(0x31, 100, 100, 4), 8192, 32, 32, 4096, 32, 16, 4},
    };
    for (const Case& c : cases) {
        const LevelInfo i = compute_surface_level(c.q, 0);
        EXPECT_EQ(i.size, c.size) << c.q.width << "x" << c.q.height << " mode " << c.q.tile_mode;
        EXPECT_EQ(i.pitch, c.pitch);
        EXPECT_EQ(i.height, c.height);
        EXPECT_EQ(i.base_align, c.base_align);
        EXPECT_EQ(i.pitch_align, c.pitch_align);
        EXPECT_EQ(i.height_align, c.height_align);
        EXPECT_EQ(i.tile_mode, c.mode);
    }
}

TEST(SurfaceLevel, UnknownFormatAndOutOfBoundsDimensionsGiveZero) {
    for (uint32_t mode = 0; mode <= 15; ++mode) {
        const LevelInfo i = compute_surface_level(req(33, 64, 64, mode), 0);
        EXPECT_EQ(i.size, 0u);
        EXPECT_EQ(i.pitch, 0u);
        EXPECT_EQ(i.base_align, 0u);
    }
    const LevelInfo special = compute_surface_level(req(33, 64, 64, 16), 0);
    EXPECT_EQ(special.size, 0u);
    EXPECT_EQ(special.bpp, 0u);
    EXPECT_EQ(special.pitch, 64u);
    for (const LevelRequest& q : {req(0x1A, 16385, 4, 4), req(0x1A, 4, 16385, 4), req(0x1A, 4, 4, 4, 4),
                                  req(0x1A, 4, 4, 4, 0, 2, 16385)})
        EXPECT_EQ(compute_surface_level(q, 0).size, 0u);
    EXPECT_EQ(compute_surface_level(req(0x1A, 64, 64, 4), 16).size, 0u);
    // The largest allowed surface is sized in 64 bits: 16384^2 x 16 bytes is 4 GB.
    EXPECT_EQ(compute_surface_level(req(0x23, 16384, 16384, 4), 0).size, uint64_t(1) << 32);
}

TEST(SurfaceLevel, ModeReductionsAtHigherLevelsAndWithSamples) {
    // Bank-swapped modes are their plain forms above level 0.
    for (const auto& [swapped, plain] :
         {std::pair{8u, 4u}, {9u, 5u}, {10u, 6u}, {11u, 7u}, {14u, 12u}, {15u, 13u}}) {
        const LevelInfo a = compute_surface_level(req(0x1A, 2048, 2048, swapped, 0, 2, 64), 1);
        const LevelInfo b = compute_surface_level(req(0x1A, 2048, 2048, plain, 0, 2, 64), 1);
        EXPECT_EQ(a.tile_mode, b.tile_mode) << swapped;
        EXPECT_EQ(a.size, b.size) << swapped;
    }
    // Thick modes with at most 2 slices report thin.
    EXPECT_EQ(compute_surface_level(req(0x1A, 64, 64, 3, 0, 2, 4), 1).tile_mode, 2u);
    EXPECT_EQ(compute_surface_level(req(0x1A, 1024, 1024, 7, 0, 2, 4), 1).tile_mode, 4u);
    EXPECT_EQ(compute_surface_level(req(0x1A, 1024, 1024, 13, 0, 2, 4), 1).tile_mode, 12u);
    // Two samples: mode 2 becomes 4 and mode 3 becomes 7.
    EXPECT_EQ(compute_surface_level(req(0x1A, 256, 256, 2, 1), 0).tile_mode, 4u);
    EXPECT_EQ(compute_surface_level(req(0x1A, 256, 256, 3, 1, 2, 8), 0).tile_mode, 7u);
    // Small levels of a macro-tiled chain fall back to 1D.
    EXPECT_EQ(compute_surface_level(req(0x1A, 256, 256, 4), 3).tile_mode, 4u);
    EXPECT_EQ(compute_surface_level(req(0x1A, 256, 256, 4), 4).tile_mode, 2u);
}

// The mode each level really uses, for every requested mode, element size, depth use and
// sample count. Level 0 expands the requested mode once: samples turn 1D modes 2D and thick
// modes thin, depth (and 128-bit elements, whose thick slices overflow a tile) turn thick
// modes thin. A higher level first drops the bank swap and falls back to 1D when it is
// small, then expands again: so samples take a small level back to a 2D mode, and a thick
// mode whose level 0 was 3D-thin-from-1D-thick (3 with 2 or 4 samples gives 7) goes thin.
namespace {

struct ModeRow {
    uint32_t mode, plain, plain_128, depth, samples2, samples4, samples8;
};

void expect_modes(const char* what, const ModeRow (&rows)[17], uint32_t w, uint32_t h, uint32_t dim,
                  uint32_t depth, uint32_t level) {
    // 8, 16, 32, 64 and 128 bits per element.
    const uint32_t formats[] = {0x01, 0x05, 0x1A, 0x1F, 0x23};
    for (const ModeRow& r : rows)
        for (uint32_t format : formats)
            for (bool is_depth : {false, true})
                for (uint32_t aa = 0; aa <= 3; ++aa) {
                    LevelRequest q = req(format, w, h, r.mode, aa, dim, depth);
                    q.is_depth = is_depth;
                    const uint32_t want = aa == 1          ? r.samples2
                                          : aa == 2        ? r.samples4
                                          : aa == 3        ? r.samples8
                                          : is_depth       ? r.depth
                                          : format == 0x23 ? r.plain_128
                                                           : r.plain;
                    EXPECT_EQ(compute_surface_level(q, level).tile_mode, want)
                        << what << ": mode " << r.mode << " format " << format << " depth " << is_depth
                        << " aa " << aa;
                }
}

}  // namespace

TEST(SurfaceLevel, ModeUsedForEachModeElementSizeAndMultisampling) {
    //                 mode plain 128 depth  2  4  8 samples
    const ModeRow level0[17] = {
        {0, 0, 0, 0, 0, 0, 0},        {1, 1, 1, 1, 1, 1, 1},        {2, 2, 2, 2, 4, 4, 4},
        {3, 3, 3, 2, 7, 7, 2},        {4, 4, 4, 4, 4, 4, 4},        {5, 5, 5, 5, 5, 5, 5},
        {6, 6, 6, 6, 6, 6, 6},        {7, 7, 4, 4, 4, 4, 4},        {8, 8, 8, 8, 8, 8, 8},
        {9, 9, 9, 9, 9, 9, 9},        {10, 10, 10, 10, 10, 10, 10}, {11, 11, 8, 8, 8, 8, 8},
        {12, 12, 12, 12, 12, 12, 12}, {13, 13, 12, 12, 12, 12, 12}, {14, 14, 14, 14, 14, 14, 14},
        {15, 15, 14, 14, 14, 14, 14}, {16, 0, 0, 0, 0, 0, 0},
    };
    expect_modes("2D level 0", level0, 256, 256, 1, 1, 0);
    expect_modes("3D level 0", level0, 1024, 1024, 2, 64, 0);

    // Level 1 of a large 3D surface (512x512x32): no fall-back, the bank swap is gone and
    // the second expansion applies.
    const ModeRow large[17] = {
        {0, 0, 0, 0, 0, 0, 0},        {1, 1, 1, 1, 1, 1, 1},        {2, 2, 2, 2, 4, 4, 4},
        {3, 3, 3, 2, 4, 4, 4},        {4, 4, 4, 4, 4, 4, 4},        {5, 5, 5, 5, 5, 5, 5},
        {6, 6, 6, 6, 6, 6, 6},        {7, 7, 4, 4, 4, 4, 4},        {8, 4, 4, 4, 4, 4, 4},
        {9, 5, 5, 5, 5, 5, 5},        {10, 6, 6, 6, 6, 6, 6},       {11, 7, 4, 4, 4, 4, 4},
        {12, 12, 12, 12, 12, 12, 12}, {13, 13, 12, 12, 12, 12, 12}, {14, 12, 12, 12, 12, 12, 12},
        {15, 13, 12, 12, 12, 12, 12}, {16, 0, 0, 0, 0, 0, 0},
    };
    expect_modes("3D level 1", large, 1024, 1024, 2, 64, 1);

    // Level 4 of a 256x256x256 surface (16x16x16): every macro mode falls back to 1D, and
    // samples take 1D thin back to 2D, except for requested thick modes, whose own macro
    // tile the level does not fill.
    const ModeRow small[17] = {
        {0, 0, 0, 0, 0, 0, 0},  {1, 1, 1, 1, 1, 1, 1},  {2, 2, 2, 2, 4, 4, 4},  {3, 3, 3, 2, 7, 7, 4},
        {4, 2, 2, 2, 4, 4, 4},  {5, 2, 2, 2, 4, 4, 4},  {6, 2, 2, 2, 4, 4, 4},  {7, 3, 2, 2, 2, 2, 2},
        {8, 2, 2, 2, 4, 4, 4},  {9, 2, 2, 2, 4, 4, 4},  {10, 2, 2, 2, 4, 4, 4}, {11, 3, 2, 2, 2, 2, 2},
        {12, 2, 2, 2, 4, 4, 4}, {13, 3, 2, 2, 2, 2, 2}, {14, 2, 2, 2, 4, 4, 4}, {15, 3, 2, 2, 2, 2, 2},
        {16, 0, 0, 0, 0, 0, 0},
    };
    expect_modes("3D level 4", small, 256, 256, 2, 256, 4);

    // A higher level of at most 2 slices takes thick modes thin before the second expansion.
    const ModeRow two_slices[17] = {
        {0, 0, 0, 0, 0, 0, 0},        {1, 1, 1, 1, 1, 1, 1},        {2, 2, 2, 2, 4, 4, 4},
        {3, 2, 2, 2, 4, 4, 4},        {4, 4, 4, 4, 4, 4, 4},        {5, 5, 5, 5, 5, 5, 5},
        {6, 6, 6, 6, 6, 6, 6},        {7, 4, 4, 4, 4, 4, 4},        {8, 4, 4, 4, 4, 4, 4},
        {9, 5, 5, 5, 5, 5, 5},        {10, 6, 6, 6, 6, 6, 6},       {11, 4, 4, 4, 4, 4, 4},
        {12, 12, 12, 12, 12, 12, 12}, {13, 12, 12, 12, 12, 12, 12}, {14, 12, 12, 12, 12, 12, 12},
        {15, 12, 12, 12, 12, 12, 12}, {16, 0, 0, 0, 0, 0, 0},
    };
    expect_modes("3D level 1 of 2 slices", two_slices, 1024, 1024, 2, 4, 1);
}

// Thick 3D modes that must go thin go to the 3D thin modes, with their sizes and layout.
TEST(SurfaceLayout, ThickThreeDimensionalModesGoThinInThreeDimensions) {
    const SurfaceLayout wide = layout(0x23, 100, 75, 13);
    EXPECT_EQ(wide.tile_mode, 13u);
    EXPECT_EQ(wide.pitch, 128u);
    EXPECT_EQ(wide.image_size, 163840u);
    EXPECT_EQ(compute_surface_level(req(0x23, 100, 75, 13), 0).tile_mode, 12u);
    const SurfaceLayout depth = layout(0x1A, 100, 75, 13, 1, kUseDepthBuffer);
    EXPECT_EQ(depth.pitch, 128u);
    EXPECT_EQ(depth.image_size, 40960u);
}

TEST(SurfaceLayout, DefaultTileModesAndSmallSurfaceFix) {
    const SurfaceLayout big = layout(0x1A, 1280, 720, 0, 1, kUseColorBuffer);
    EXPECT_EQ(big.tile_mode, 4u);
    EXPECT_EQ(big.image_size, 3686400u);
    EXPECT_EQ(big.alignment, 2048u);
    EXPECT_EQ(big.pitch, 1280u);
    EXPECT_EQ(big.swizzle >> 16, 13u);
    const SurfaceLayout small = layout(0x1A, 8, 8, 0, 1, kUseColorBuffer);
    EXPECT_EQ(small.tile_mode, 2u);
    EXPECT_EQ(small.swizzle >> 16 & 0xFF, 0u);
    // A 1D surface without depth or aa: linear aligned, pitch a multiple of max(64, 2048 / bpp).
    for (const auto& [format, multiple] :
         {std::pair{0x01u, 256u}, {0x05u, 128u}, {0x1Au, 64u}, {0x23u, 64u}}) {
        const SurfaceLayout l = layout(format, 100, 1, 0, 1, 0, 0);
        EXPECT_EQ(l.tile_mode, 1u);
        EXPECT_EQ(l.pitch % multiple, 0u) << format;
        EXPECT_GE(l.pitch, 100u);
    }
    // A 3D texture without colour use defaults to 2D thick.
    EXPECT_EQ(layout(0x1A, 256, 256, 0, 1, 0, 2, 64).tile_mode, 7u);
    // Mode 32 with a BC format multiplies the small-surface thresholds by four.
    EXPECT_EQ(layout(0x31, 100, 40, 0).tile_mode, 4u);
    EXPECT_EQ(layout(0x31, 100, 40, 32).tile_mode, 2u);
}

TEST(SurfaceLayout, MipLevelClampsAndOffsets) {
    for (uint32_t levels : {0u, 1u}) {
        const SurfaceLayout l = layout(0x1A, 256, 256, 4, levels);
        EXPECT_EQ(l.mip_levels, 1u);
        EXPECT_EQ(l.mip_size, 0u);
        EXPECT_EQ(l.mip_offsets[0], 0u);
    }
    EXPECT_EQ(layout(0x1A, 256, 256, 4, 20).mip_levels, 9u);
    // The record holds 13 offsets: a 16384 square chain stops at 14 levels.
    EXPECT_EQ(layout(0x01, 16384, 16384, 4, 20).mip_levels, 14u);

    // Width and height 0 with levels: nothing is computed, the guest's values stay.
    SurfaceLayout zero;
    zero.format = 0x1A, zero.mip_levels = 3, zero.image_size = 77, zero.alignment = 5, zero.pitch = 9;
    zero.mip_offsets[0] = 123;
    calc_surface_layout(zero);
    EXPECT_EQ(zero.mip_levels, 0u);
    EXPECT_EQ(zero.mip_size, 0u);
    EXPECT_EQ(zero.mip_offsets[0], 0u);
    EXPECT_EQ(zero.image_size, 77u);
    EXPECT_EQ(zero.alignment, 5u);
    EXPECT_EQ(zero.pitch, 9u);

    // A 256x256 32-bit chain in mode 4: levels 1 to 3 macro-tiled, level 4 falls back to 1D.
    SurfaceLayout chain;
    chain.format = 0x1A, chain.width = 256, chain.height = 256, chain.tile_mode = 4, chain.mip_levels = 9;
    chain.swizzle = 0x300;
    calc_surface_layout(chain);
    EXPECT_EQ(chain.swizzle >> 16 & 0xFF, 4u);
    EXPECT_EQ(chain.image_size, 262144u);
    EXPECT_EQ(chain.mip_offsets[0], 262144u);  // level 1 from the image
    const uint32_t base[] = {0, 65536, 81920, 86016};
    // Level 2 follows level 1 (64 KiB), level 3 level 2 (16 KiB), level 4 (1D) adds swizzle & 0xFFFF once.
    EXPECT_EQ(chain.mip_offsets[1], base[1]);
    EXPECT_EQ(chain.mip_offsets[2], base[2]);
    EXPECT_EQ(chain.mip_offsets[3], base[3] + 0x300);
    // From there the offsets only grow by the level sizes: the swizzle is not added again.
    for (uint32_t i = 4; i < 8; ++i) EXPECT_GT(chain.mip_offsets[i], chain.mip_offsets[i - 1]);
    EXPECT_LT(chain.mip_offsets[7] - chain.mip_offsets[3], 0x300u + 8192u);
}

TEST(SurfaceLayout, TwoPlaneVideoFormat) {
    const SurfaceLayout luma = layout(0x1A, 1280, 720, 4);
    const SurfaceLayout l = layout(0x81, 1280, 720, 4);
    const LevelInfo plane = compute_surface_level(req(0x81, 1280, 720, 4), 0);
    ASSERT_GT(plane.size, 0u);
    ASSERT_NE(l.alignment, 0u);
    const uint32_t second = (uint32_t(plane.size) + l.alignment - 1) / l.alignment * l.alignment;
    EXPECT_EQ(l.mip_offsets[0], second);
    EXPECT_EQ(l.image_size, second + uint32_t(plane.size) / 2);
    EXPECT_NE(luma.image_size, l.image_size);
}

TEST(SurfaceLayout, LevelOffsetPadsFromTheRunningOffset) {
    // The record pads level i from the previous level's size; level_offset from the running
    // offset. For a chain whose sizes are multiples of the alignments both agree.
    SurfaceLayout l;
    l.format = 0x1A, l.width = 1024, l.height = 1024, l.tile_mode = 4, l.mip_levels = 5;
    calc_surface_layout(l);
    const LevelRequest q = req(0x1A, 1024, 1024, 4);
    for (uint32_t level = 2; level < 5; ++level)
        EXPECT_EQ(level_offset(q, 4, l.swizzle, level), l.mip_offsets[level - 1]) << level;
    EXPECT_EQ(level_offset(q, 4, l.swizzle, 1), 0u);
}
