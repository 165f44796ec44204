// Per-element addressing: every mode and element size maps a macro-aligned level one to
// one inside the level, detile and retile are inverse, and the whole-surface tables the
// CPU paths use agree with the level tables the upload uses where both address a mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "gfx/surface/tiling.h"
#include "tests/gfx/tiling_reference.h"

using namespace tnrx::gfx;
using tnrx::test::gather_elements;
using tnrx::test::LevelTable;
using tnrx::test::scatter_elements;
using tnrx::test::surface_level_info;
using tnrx::test::tile_offsets;

namespace {

uint32_t format_of_bits(uint32_t bits) {
    switch (bits) {
        case 8: return 0x01;
        case 16: return 0x05;
        case 64: return 0x1F;
        case 128: return 0x23;
        default: return 0x1A;
    }
}

SurfaceLayout surface(uint32_t bits, uint32_t mode, uint32_t w, uint32_t h, uint32_t dim = 1,
                      uint32_t depth = 1, uint32_t swizzle = 0) {
    SurfaceLayout l;
    l.format = format_of_bits(bits), l.width = w, l.height = h, l.tile_mode = mode, l.dim = dim,
    l.depth = depth;
    l.swizzle = swizzle;
    calc_surface_layout(l);
    l.tile_mode = mode;  // address the requested mode itself
    return l;
}

}  // namespace

TEST(SurfaceTiling, MacroAlignedLevelsAreOneToOneInsideTheLevelForEveryMode) {
    for (uint32_t mode = 0; mode <= 16; ++mode) {
        for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
            for (uint32_t slice : {0u, 5u}) {
                // 3D so that thick and 3D modes keep their thickness; 256 covers every macro and bank-swap width.
                const SurfaceLayout l = surface(bits, mode, 256, 256, 2, 8, 0x500);
                LevelTable v;
                ASSERT_TRUE(surface_level_info(l, 0, 0, 0, slice, v)) << mode << " " << bits;
                const LevelInfo info = compute_surface_level(
                    LevelRequest{l.format, 256, 256, 8, 2, mode & 0xF, 0, false, false}, 0);
                std::set<uint32_t> seen(v.table.begin(), v.table.end());
                EXPECT_EQ(seen.size(), v.table.size())
                    << "mode " << mode << " bits " << bits << " slice " << slice;
                EXPECT_LE(v.span, info.size) << "mode " << mode << " bits " << bits << " slice " << slice;
                for (uint32_t o : seen) EXPECT_EQ(o % v.bytes, 0u);
            }
        }
    }
}

TEST(SurfaceTiling, DetileThenRetileGivesTheTiledImageBack) {
    std::mt19937 random(7);
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 12u}) {
        for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
            const TileShape shape{64, 32, bits, mode, 64, 0x300, 0};
            const uint64_t span = tile_span(shape);
            ASSERT_EQ(span, 64u * 32 * bits / 8) << mode << " " << bits;  // onto: no gaps at aligned sizes
            std::vector<uint8_t> tiled(span), linear(span), back(span, 0);
            for (uint8_t& b : tiled) b = static_cast<uint8_t>(random());
            detile_surface(tiled.data(), linear.data(), shape);
            retile_surface(linear.data(), back.data(), shape);
            EXPECT_EQ(back, tiled) << mode << " " << bits;
        }
    }
}

TEST(SurfaceTiling, WholeSurfaceTablesAgreeWithLevelTablesAtLevelZero) {
    // Modes 0 to 4 are where the CPU paths read through the whole-surface tables; the
    // upload reads through the level tables. Both must give the same bytes.
    struct Case {
        uint32_t mode, bits, width, height, swizzle, dim, depth, slice;
    };
    const Case cases[] = {
        {1, 32, 100, 30, 0, 1, 1, 0},   {1, 8, 300, 7, 0, 1, 1, 0},         {2, 32, 100, 10, 0, 1, 1, 0},
        {2, 16, 37, 61, 0, 5, 4, 3},    {4, 32, 1280, 720, 0x700, 1, 1, 0}, {4, 64, 200, 100, 0x200, 1, 1, 0},
        {4, 8, 96, 80, 0x100, 5, 6, 2}, {4, 128, 64, 48, 0x600, 5, 3, 1},
    };
    for (const Case& c : cases) {
        const SurfaceLayout l = surface(c.bits, c.mode, c.width, c.height, c.dim, c.depth, c.swizzle);
        LevelTable v;
        ASSERT_TRUE(surface_level_info(l, 0, 0, 0, c.slice, v));
        const TileShape shape{c.width, c.height, c.bits, c.mode, l.pitch, c.swizzle, c.slice};
        EXPECT_EQ(v.pitch, l.pitch);
        EXPECT_EQ(tile_offsets(shape), v.table)
            << "mode " << c.mode << " bits " << c.bits << " slice " << c.slice;
    }
}

TEST(SurfaceTiling, LinearSpecialIsAddressedAsLinearGeneral) {
    const SurfaceLayout l = surface(32, 16, 10, 4);
    LevelTable v;
    ASSERT_TRUE(surface_level_info(l, 0x1000, 0, 0, 0, v));
    EXPECT_EQ(l.pitch, 10u);
    EXPECT_EQ(v.pitch, 10u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(v.table[i], i * 4);
}

TEST(SurfaceTiling, LevelAddressesAndBlockFormats) {
    SurfaceLayout l;
    l.format = 0x31, l.width = 100, l.height = 100, l.tile_mode = 4, l.mip_levels = 4;
    calc_surface_layout(l);
    LevelTable v;
    ASSERT_TRUE(surface_level_info(l, 0x20000000, 0x20010000, 0, 0, v));
    EXPECT_EQ(v.width, 25u);
    EXPECT_EQ(v.height, 25u);
    EXPECT_EQ(v.bytes, 8u);
    EXPECT_EQ(v.address, 0x20000000u);
    ASSERT_TRUE(surface_level_info(l, 0x20000000, 0x20010000, 2, 0, v));
    EXPECT_EQ(v.width, 7u);  // 25 pixels -> 7 blocks
    EXPECT_EQ(v.address, 0x20010000u + level_offset(LevelRequest{0x31, 100, 100, 1, 1, l.tile_mode},
                                                    l.tile_mode, l.swizzle, 2));
    // Its level 1 is 1D: the mips address is taken as it is.
    ASSERT_TRUE(surface_level_info(l, 0x20000000, 0x20010300, 1, 0, v));
    EXPECT_EQ(v.address, 0x20010300u);
    // Macro-tiled mips carry their swizzle in the mips address: the base is taken without it.
    SurfaceLayout big;
    big.format = 0x1A, big.width = 256, big.height = 256, big.tile_mode = 4, big.mip_levels = 3;
    calc_surface_layout(big);
    ASSERT_TRUE(surface_level_info(big, 0x20000000, 0x20010300, 1, 0, v));
    EXPECT_EQ(v.address, 0x20010000u);
    // There the swizzle is the mips address's, not the record's.
    LevelTable plain, recorded;
    SurfaceLayout swizzled = big;
    swizzled.swizzle = big.swizzle | 0x300;
    ASSERT_TRUE(surface_level_info(big, 0x20000000, 0x20010000, 1, 0, plain));
    ASSERT_TRUE(surface_level_info(swizzled, 0x20000000, 0x20010000, 1, 0, recorded));
    EXPECT_NE(plain.table, v.table);
    EXPECT_EQ(plain.table, recorded.table);
    // Unknown formats and out-of-range levels have no addressing.
    l.format = 33;
    EXPECT_FALSE(surface_level_info(l, 0, 0, 0, 0, v));
    l.format = 0x1A;
    EXPECT_FALSE(surface_level_info(l, 0, 0, 16, 0, v));
}

TEST(SurfaceTiling, OutOfBoundsShapesHaveEmptyTables) {
    EXPECT_TRUE(tile_offsets(TileShape{16385, 1, 32, 4, 0, 0, 0}).empty());
    EXPECT_TRUE(tile_offsets(TileShape{16, 16, 0, 4, 0, 0, 0}).empty());
    EXPECT_EQ(tile_span(TileShape{16, 16, 0, 4, 0, 0, 0}), 0u);
}

namespace {

// The bytes the per-element table gathers, and what its scatter writes into a zeroed image.
void table_copies(const std::vector<uint32_t>& table, uint32_t bytes, uint64_t span,
                  const std::vector<uint8_t>& tiled, std::vector<uint8_t>& gathered,
                  std::vector<uint8_t>& scattered) {
    gathered.assign(table.size() * bytes, 0);
    gather_elements(tiled.data(), gathered.data(), table, bytes);
    scattered.assign(span, 0);
    scatter_elements(gathered.data(), scattered.data(), table, bytes);
}

// Bytes on a 64-byte boundary, as guest memory and staging memory lie (large copies store
// past the caches only then).
struct Aligned {
    explicit Aligned(size_t n) : storage(n + 64, 0), size(n) {}
    uint8_t* data() { return storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64; }
    std::vector<uint8_t> bytes() { return std::vector<uint8_t>(data(), data() + size); }
    std::vector<uint8_t> storage;
    size_t size;
};

void expect_walk_matches(const TileWalk& walk, const std::vector<uint32_t>& table, uint64_t span,
                         uint32_t bytes, const std::string& what) {
    ASSERT_EQ(walk_span(walk), span) << what;
    std::mt19937 random(11);
    std::vector<uint8_t> tiled(span);
    for (uint8_t& b : tiled) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> want_linear, want_tiled;
    table_copies(table, bytes, span, tiled, want_linear, want_tiled);
    // The 32-byte copies where the processor has them, and the baseline ones.
    static const bool have_wide = tile_copies_wide;
    for (const bool wide : {have_wide, false}) {
        tile_copies_wide = wide;
        const std::string copies = what + (wide ? " (32-byte copies)" : "");
        Aligned tiled_copy(span), linear(want_linear.size()), back(span);
        std::copy(tiled.begin(), tiled.end(), tiled_copy.data());
        walk_gather(tiled_copy.data(), linear.data(), walk);
        EXPECT_EQ(linear.bytes(), want_linear) << copies;
        std::copy(want_linear.begin(), want_linear.end(), linear.data());
        walk_scatter(linear.data(), back.data(), walk);
        EXPECT_EQ(back.bytes(), want_tiled) << copies;
        if (!have_wide) break;
    }
    tile_copies_wide = have_wide;
}

}  // namespace

TEST(SurfaceTiling, MicroTileWalksMoveTheBytesOfThePerElementLevelTables) {
    // Every mode and element size, at sizes off the micro and macro tiles, in mips and slices
    // (the 8-bit slice 1 puts a macro tile's total off a 256-byte boundary).
    struct Case {
        uint32_t width, height, dim, depth, level, slice;
    };
    const Case cases[] = {{256, 256, 2, 8, 0, 5}, {100, 37, 1, 1, 0, 0}, {13, 5, 1, 1, 0, 0},
                          {64, 64, 2, 4, 2, 1},   {32, 16, 2, 2, 0, 1},  {200, 120, 1, 1, 0, 0}};
    for (uint32_t mode = 0; mode <= 16; ++mode)
        for (uint32_t bits : {8u, 16u, 32u, 64u, 128u})
            for (const Case& c : cases) {
                SurfaceLayout l = surface(bits, mode, c.width, c.height, c.dim, c.depth, 0x500);
                l.mip_levels = c.level + 1;
                LevelTable v;
                LevelView w;
                TileWalk walk;
                const bool has_table = surface_level_info(l, 0, l.image_size, c.level, c.slice, v);
                ASSERT_EQ(surface_level_walk(l, 0, l.image_size, c.level, c.slice, w, walk), has_table);
                if (!has_table) continue;
                EXPECT_EQ(w.span, v.span);
                EXPECT_EQ(w.address, v.address);
                expect_walk_matches(walk, v.table, v.span, v.bytes,
                                    "mode " + std::to_string(mode) + " bits " + std::to_string(bits) +
                                        " size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                        " level " + std::to_string(c.level) + " slice " +
                                        std::to_string(c.slice));
            }
}

TEST(SurfaceTiling, LevelsOfAMegabyteAndMoreMoveTheBytesOfTheLevelTables) {
    // Large levels are stored past the caches: every element size with 16-byte runs, the
    // thick, bank-swapped and 3D modes, widths off the micro tile and a slice above 0.
    struct Case {
        uint32_t mode, bits, width, height, slice;
    };
    const Case cases[] = {{2, 16, 1028, 512, 0}, {4, 32, 516, 512, 1},  {7, 64, 512, 260, 2},
                          {8, 128, 260, 256, 0}, {12, 32, 512, 512, 3}, {4, 128, 300, 256, 1},
                          {3, 32, 520, 512, 1},  {9, 16, 1024, 520, 0}};
    for (const Case& c : cases) {
        const SurfaceLayout l = surface(c.bits, c.mode, c.width, c.height, 2, 4, 0x300);
        LevelTable v;
        LevelView w;
        TileWalk walk;
        ASSERT_TRUE(surface_level_info(l, 0, 0, 0, c.slice, v));
        ASSERT_TRUE(surface_level_walk(l, 0, 0, 0, c.slice, w, walk));
        ASSERT_GE(uint64_t(v.width) * v.height * v.bytes, uint64_t(1) << 20);
        expect_walk_matches(walk, v.table, v.span, v.bytes,
                            "mode " + std::to_string(c.mode) + " bits " + std::to_string(c.bits) + " slice " +
                                std::to_string(c.slice));
    }
}

TEST(SurfaceTiling, MicroTileWalksMoveTheBytesOfTheWholeSurfaceTables) {
    // Pitches above the width, odd widths, 24-bit elements, swizzles and slices.
    const TileShape shapes[] = {
        {1280, 720, 32, 4, 1280, 0, 0},   {100, 30, 32, 1, 128, 0, 0},  {37, 61, 16, 2, 64, 0, 3},
        {200, 100, 64, 4, 224, 0x200, 0}, {96, 80, 8, 4, 96, 0x100, 2}, {64, 48, 128, 4, 64, 0x600, 1},
        {50, 20, 24, 4, 64, 0x300, 1},    {7, 3, 32, 3, 8, 0, 0},       {33, 17, 8, 4, 64, 0, 1},
    };
    for (const TileShape& s : shapes) {
        const std::string what = std::to_string(s.width) + "x" + std::to_string(s.height) + " bits " +
                                 std::to_string(s.bpp) + " mode " + std::to_string(s.tile_mode);
        const std::vector<uint32_t> table = tile_offsets(s);
        ASSERT_FALSE(table.empty()) << what;
        const uint64_t span = *std::max_element(table.begin(), table.end()) + s.bpp / 8;
        EXPECT_EQ(tile_span(s), span) << what;
        expect_walk_matches(tile_walk(s), table, span, s.bpp / 8, what);
    }
    EXPECT_EQ(tile_walk(TileShape{16385, 1, 32, 4, 0, 0, 0}).kind, TileWalk::Kind::kNone);
    // A pitch that puts the last row past 4 GB has no addressing, as the tables have none.
    EXPECT_EQ(tile_walk(TileShape{64, 16384, 128, 1, 0xFFFFFFu, 0, 0}).kind, TileWalk::Kind::kNone);
}

TEST(SurfaceTiling, ThickBankSwappedThreeDimensionalModeAt128BitsIsAddressedAsItsThinForm) {
    // 128-bit elements overflow a thick tile's slices: mode 15 is laid out as mode 14, bank
    // swaps included (past 32 elements across they differ from mode 12's).
    LevelView w;
    TileWalk walk;
    ASSERT_TRUE(surface_level_walk(surface(128, 15, 128, 64), 0, 0, 0, 0, w, walk));
    LevelTable thin, unswapped;
    ASSERT_TRUE(surface_level_info(surface(128, 14, 128, 64), 0, 0, 0, 0, thin));
    ASSERT_TRUE(surface_level_info(surface(128, 12, 128, 64), 0, 0, 0, 0, unswapped));
    ASSERT_NE(thin.table, unswapped.table);
    expect_walk_matches(walk, thin.table, thin.span, thin.bytes, "mode 15 at 128 bits");
}
