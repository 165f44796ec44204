// The surface handlers on guest records: layout written back, format bits, mip pitch,
// HiZ, the GX2R surfaces with the guest's allocator, locks and the tiling apertures.
#include <cstring>

#include "game/title.h"
#include "gfx/surface/surface_handlers.h"
#include "gfx/surface/tiling.h"
#include "tests/gfx/gx2_fixture.h"

using namespace tnrx;

using namespace tnrx::test;
using tnrx::gfx::TileShape;

namespace {

// Calls the surface handlers by name with register arguments and checks the words they leave in
// guest memory. make_surface writes the input fields of a record, and the size calculation or a
// create call then fills in sizes, alignment and pitch. The image address is set separately before
// the aperture calls use it. The create test also makes the handler call back into guest code,
// where fake_alloc serves memory and records its arguments in globals.
constexpr uint32_t kSurface = kData + 0x100;
// Two result words at 0x80 and 0x84, below the record at 0x100, so results never overwrite the
// surface being tested.
constexpr uint32_t kOut = kData + 0x80;

class SurfaceHandlers : public Gx2World {
protected:
    void SetUp() override {
        Gx2World::SetUp();
        ASSERT_TRUE(memory.commit_guest_range(0x70000000, 0x100000));  // the HLE object area, for apertures
        setup_gx2(false);
    }
    // Zeroes the 116-byte record, then sets the inputs. The handlers fill in +32 image size, +40
    // mip size, +56 alignment and +60 pitch. +36 and +44 are the image and mip addresses, and the
    // mip offsets start at +64.
    void make_surface(uint32_t a, uint32_t w, uint32_t h, uint32_t format, uint32_t mode, uint32_t levels = 1,
                      uint32_t use = 2) {
        std::memset(mem + a, 0, 116);
        set_word(a, 1);
        set_word(a + 4, w);
        set_word(a + 8, h);
        set_word(a + 12, 1);
        set_word(a + 16, levels);
        set_word(a + 20, format);
        set_word(a + 28, use);
        set_word(a + 48, mode);
    }
};

// The guest's default-heap allocator: a bump allocator honouring the alignment in r4.
uint32_t g_next_block = 0, g_last_size = 0, g_last_align = 0;
// Takes the size in r3 and the alignment in r4 and returns the block in r3. A g_next_block of 0
// makes it fail, which the create test uses. Nothing is ever freed.
void fake_alloc(GuestContext* ctx, uint8_t*) {
    g_last_size = ctx->r[3];
    g_last_align = ctx->r[4];
    if (g_next_block == 0) {
        ctx->r[3] = 0;
        return;
    }
    const uint32_t a = ctx->r[4] ? ctx->r[4] : 1;
    // Rounds up to the alignment: 4097 with 2048 becomes (4097 + 2047) / 2048 * 2048 = 6144.
    g_next_block = (g_next_block + a - 1) / a * a;
    ctx->r[3] = g_next_block;
    g_next_block += g_last_size;
}

}  // namespace

TEST_F(SurfaceHandlers, LayoutFormatBitsMipPitchAndHiZ) {
    make_surface(kSurface, 1280, 720, 0x1A, 0);
    call("GX2CalcSurfaceSizeAndAlignment", ctx({kSurface}));
    // 1280 * 720 * 4 bytes, so this size needs no padding.
    EXPECT_EQ(word(kSurface + 32), 3686400u);
    // The requested mode 0 is replaced in the record by the mode actually chosen.
    EXPECT_EQ(word(kSurface + 48), 4u);
    EXPECT_EQ(word(kSurface + 56), 2048u);
    EXPECT_EQ(word(kSurface + 60), 1280u);
    EXPECT_EQ(word(kSurface + 36), 0u);  // the image address is not touched

    for (const auto& [format, bits] : {std::pair{0x01u, 8u},
                                       {0x05u, 16u},
                                       {0x1Au, 32u},
                                       {0x1Fu, 64u},
                                       {0x31u, 64u},
                                       {0x33u, 128u},
                                       {0x22u, 128u},
                                       {0x06u, 32u}})
        EXPECT_EQ(call_r3("GX2GetSurfaceFormatBits", ctx({format})), bits) << format;

    make_surface(kSurface, 256, 256, 0x1A, 4, 9);
    call("GX2CalcSurfaceSizeAndAlignment", ctx({kSurface}));
    EXPECT_EQ(call_r3("GX2GetSurfaceMipPitch", ctx({kSurface, 0})), 256u);
    EXPECT_EQ(call_r3("GX2GetSurfaceMipPitch", ctx({kSurface, 1})), 128u);
    // The pitch halves per level: 256 >> 5 = 8.
    EXPECT_EQ(call_r3("GX2GetSurfaceMipPitch", ctx({kSurface, 5})), 8u);
    set_word(kSurface + 20, 33);  // unknown format: the stored pitch
    EXPECT_EQ(call_r3("GX2GetSurfaceMipPitch", ctx({kSurface, 1})), 256u);

    make_surface(kSurface, 1280, 720, 0x806, 4, 1, 4);
    call("GX2CalcDepthBufferHiZInfo", ctx({kSurface, kOut, kOut + 4}));
    // 59392 is 29 * 2048, a whole number of the alignment units returned in the second word.
    EXPECT_EQ(word(kOut), 59392u);
    EXPECT_EQ(word(kOut + 4), 2048u);
    // Cleared first, so a write to the earlier output address would show.
    set_word(kOut, 0);
    call("GX2CalcDepthBufferHiZInfo", ctx({kSurface, 0, 0}));  // null outs are skipped
    EXPECT_EQ(word(kOut), 0u);
}

TEST_F(SurfaceHandlers, CreateSurfaceCallsTheGuestAllocatorAndLockFindsLevels) {
    ASSERT_TRUE(memory.commit_guest_range(0xC0007000, 0x1000));
    hle_state()->title = tnrx::game::kTitle;
    // The handler finds the allocator through this guest word, so the thunk must be stored before
    // the create call.
    set_word(tnrx::game::kTitle.heap_alloc_ex_word, make_guest_thunk(fake_alloc));
    g_next_block = kData + 0x10000;
    make_surface(kSurface, 256, 256, 0x1A, 4, 9, 1);
    EXPECT_EQ(call_r3("GX2RCreateSurface", ctx({kSurface, 0})), 1u);
    const uint32_t image_size = word(kSurface + 32), mip_size = word(kSurface + 40);
    // The extra 2048 bytes leave room for rounding the image size up, so the mips can start
    // aligned behind it and still fit.
    EXPECT_EQ(g_last_size, (mip_size + 2047) / 2048 * 2048 + image_size + 2048);
    EXPECT_EQ(g_last_align, 2048u);
    const uint32_t image = word(kSurface + 36);
    EXPECT_EQ(image % 2048, 0u);
    EXPECT_EQ(word(kSurface + 44), image + (image_size + 2047) / 2048 * 2048);
    // Locks: level -1 and 0 the image, 1 the mips, 3 the mips + mip_offsets[2].
    EXPECT_EQ(call_r3("GX2RLockSurfaceEx", ctx({kSurface, 0xFFFFFFFF, 0})), image);
    EXPECT_EQ(call_r3("GX2RLockSurfaceEx", ctx({kSurface, 1, 0})), word(kSurface + 44));
    // From level 2 on, the offset index is level - 1, so level 3 reads index 2 at +64 + 2 * 4 =
    // +72.
    EXPECT_EQ(call_r3("GX2RLockSurfaceEx", ctx({kSurface, 3, 0})), word(kSurface + 44) + word(kSurface + 72));
    // Level 14 would need index 13 at +64 + 52 = +116, the first byte past the record.
    EXPECT_EQ(call_r3("GX2RLockSurfaceEx", ctx({kSurface, 14, 0})), 0u);  // beyond the record's offsets

    // A failed allocation: r3 0, image 0, mips the rounded image size.
    g_next_block = 0;
    EXPECT_EQ(call_r3("GX2RCreateSurface", ctx({kSurface, 0})), 0u);
    EXPECT_EQ(word(kSurface + 36), 0u);
    // The mip word is nonzero even though nothing was allocated, so failure must be read from r3
    // or the image word.
    EXPECT_EQ(word(kSurface + 44), (image_size + 2047) / 2048 * 2048);

    make_surface(kSurface, 64, 64, 0x1A, 4);
    // The caller's addresses are stored as given, while the size is still computed: 64 * 64 * 4 =
    // 16384.
    EXPECT_EQ(call_r3("GX2RCreateSurfaceUserMemory", ctx({kSurface, 0x12340000, 0x56780000, 0})), 1u);
    EXPECT_EQ(word(kSurface + 36), 0x12340000u);
    EXPECT_EQ(word(kSurface + 44), 0x56780000u);
    EXPECT_EQ(word(kSurface + 32), 16384u);
}

TEST_F(SurfaceHandlers, TilingApertureShowsTheImageLinearAndWritesItBack) {
    const uint32_t image = kData + 0x20000;
    make_surface(kSurface, 64, 32, 0x1A, 4);
    call("GX2CalcSurfaceSizeAndAlignment", ctx({kSurface}));
    set_word(kSurface + 36, image);
    // Must describe the record's own layout: 64 x 32, 32 bits per element, mode 4, pitch 64, no
    // swizzle.
    const TileShape shape{64, 32, 32, 4, 64, 0, 0};
    std::vector<uint8_t> linear(64 * 32 * 4);
    for (size_t i = 0; i < linear.size(); ++i) linear[i] = static_cast<uint8_t>(i * 7);
    tnrx::gfx::retile_surface(linear.data(), mem + image, shape);

    call("GX2AllocateTilingApertureEx", ctx({kSurface, 0, 0, 0, kOut, kOut + 4}));
    const uint32_t handle = word(kOut), address = word(kOut + 4);
    ASSERT_NE(handle, 0u);
    // A tiled image needs a separate linear copy, so the aperture cannot be the image itself.
    ASSERT_NE(address, image);
    EXPECT_EQ(std::memcmp(mem + address, linear.data(), linear.size()), 0);
    // Writing through the aperture and freeing it retiles into the image.
    mem[address + 4 * (5 * 64 + 9)] = 0xAB;
    // The changed byte is at offset 1316, row 5, column 9, where the pattern held 0xFC. Freeing is
    // the step that carries it into the tiled image.
    call("GX2FreeTilingAperture", ctx({handle}));
    linear[4 * (5 * 64 + 9)] = 0xAB;
    std::vector<uint8_t> back(linear.size());
    tnrx::gfx::detile_surface(mem + image, back.data(), shape);
    EXPECT_EQ(back, linear);
    call("GX2FreeTilingAperture", ctx({handle}));  // unknown now: nothing

    // The freed buffer is reused by an aperture of equal or smaller size.
    make_surface(kSurface + 0x100, 32, 32, 0x1A, 4);
    call("GX2CalcSurfaceSizeAndAlignment", ctx({kSurface + 0x100}));
    set_word(kSurface + 0x100 + 36, image);
    call("GX2AllocateTilingApertureEx", ctx({kSurface + 0x100, 0, 0, 0, kOut, kOut + 4}));
    // 32 * 32 * 4 = 4096 bytes fit in the freed 8192. The address returns but the handle is new,
    // so the old handle does not name this aperture.
    EXPECT_EQ(word(kOut + 4), address);
    EXPECT_NE(word(kOut), handle);

    // Linear surfaces, other levels and empty images give handle 0 and the image.
    struct Case {
        uint32_t mode, level, image;
    };
    // The size calculation is skipped here, so mode 0 stays in the record instead of being
    // replaced by a tiled mode.
    for (const Case c : {Case{0, 0, image}, Case{1, 0, image}, Case{4, 1, image}, Case{4, 0, 0}}) {
        make_surface(kSurface, 64, 32, 0x1A, c.mode);
        set_word(kSurface + 36, c.image);
        // A nonzero start value proves that the handler writes the 0 itself.
        set_word(kOut, 99);
        call("GX2AllocateTilingApertureEx", ctx({kSurface, c.level, 0, 0, kOut, kOut + 4}));
        EXPECT_EQ(word(kOut), 0u);
        EXPECT_EQ(word(kOut + 4), c.image);
    }
}
