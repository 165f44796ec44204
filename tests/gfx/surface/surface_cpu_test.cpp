// The CPU surface paths through the gx2 handlers with no renderer (or one that declines):
// byte-exact clears, copies and the TV scan-out into the CPU TV image.
#include <cmath>
#include <cstring>

#include "gfx/surface/cpu_surface.h"
#include "gfx/surface/tiling.h"
#include "tests/gfx/gx2_fixture.h"
#include "tests/gfx/tiling_reference.h"

using namespace tnrx;

using namespace tnrx::test;
using tnrx::gfx::gx2;
using tnrx::gfx::TileShape;

namespace {

constexpr uint32_t kColor = kData + 0x100, kOther = kData + 0x200;
constexpr uint32_t kImage = kData + 0x10000, kImage2 = kData + 0x40000;

class CpuSurface : public Gx2World {
protected:
    void SetUp() override {
        Gx2World::SetUp();
        setup_gx2(false);
        gx2().cpu_tv_image.clear();
        gx2().cpu_tv_width = gx2().cpu_tv_height = 0;
        gx2().frame_log.clear();
        gx2().frame_dump_set.clear();
    }
    // A laid-out surface record at a with its image at image.
    void make(uint32_t a, uint32_t w, uint32_t h, uint32_t format, uint32_t mode, uint32_t image,
              uint32_t use = 2) {
        std::memset(mem + a, 0, 116);
        set_word(a, 1);
        set_word(a + 4, w);
        set_word(a + 8, h);
        set_word(a + 12, 1);
        set_word(a + 16, 1);
        set_word(a + 20, format);
        set_word(a + 28, use);
        set_word(a + 48, mode);
        call("GX2CalcSurfaceSizeAndAlignment", ctx({a}));
        set_word(a + 36, image);
    }
    void clear_color(uint32_t a, float r, float g, float b, float al) {
        GuestContext c = ctx({a});
        c.f[1].ps0 = r, c.f[2].ps0 = g, c.f[3].ps0 = b, c.f[4].ps0 = al;
        call("GX2ClearColor", c);
    }
    void clear_depth(uint32_t a, float depth, uint32_t stencil, uint32_t flags) {
        GuestContext c = ctx({a, stencil, flags});
        c.f[1].ps0 = depth;
        call("GX2ClearDepthStencilEx", c);
    }
    bool every(uint32_t image, uint32_t size, const std::vector<uint8_t>& pattern) {
        for (uint32_t i = 0; i + pattern.size() <= size; i += static_cast<uint32_t>(pattern.size()))
            if (std::memcmp(mem + image + i, pattern.data(), pattern.size()) != 0) return false;
        return true;
    }
};

class DecliningRenderer : public RecordingRenderer {
public:
    bool clear_color(const tnrx::gfx::SurfaceDesc&, const float*) override { return false; }
    bool scan_out(const tnrx::gfx::SurfaceDesc&, uint32_t) override { return false; }
};

}  // namespace

TEST_F(CpuSurface, ColorClearPatternsByFormat) {
    struct Case {
        uint32_t format;
        float c[4];
        std::vector<uint8_t> pattern;
    };
    const Case cases[] = {
        {0x01A, {1, 0.5f, 0, 2}, {0xFF, 0x80, 0x00, 0xFF}},
        // sRGB: colour encoded as the GPU's clear stores it, alpha linear.
        {0x41A, {0.2f, 0.4f, 0.6f, 0.8f}, {124, 170, 203, 204}},
        {0x41A, {0.5f, 0.001f, 1.5f, 0.5f}, {188, 3, 255, 128}},
        {0x019, {1, 1, 1, 1}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x019, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {0x019, {1, 0, 0, 0}, {0xFF, 0x03, 0, 0}},
        {0x80E, {2.5f, 0, 0, 0}, {0x00, 0x00, 0x20, 0x40}},
        {0x81F, {1, 0, 0, 1}, {0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C}},
        {0x81F, {1e-6f, 70000, -2, NAN}, {0, 0, 0x00, 0x7C, 0x00, 0xC0, 0x00, 0x7C}},
        // Elements sized as the layout sizes them: 0x005 is 16 bits, 0x001 8 bits, 0x01F 64 bits.
        {0x005, {1, 0, 0, 0}, {0xFF, 0x00}},
        {0x001, {0.5f, 0, 0, 0}, {0x80}},
        {0x01F, {1, 0, 1, 0}, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}},
    };
    for (const Case& c : cases) {
        make(kColor, 64, 16, c.format, 4, kImage);
        const uint32_t size = word(kColor + 32);
        ASSERT_GT(size, 0u);
        std::memset(mem + kImage, 0x5A, size + 16);
        clear_color(kColor, c.c[0], c.c[1], c.c[2], c.c[3]);
        EXPECT_TRUE(every(kImage, size, c.pattern)) << std::hex << c.format;
        EXPECT_EQ(mem[kImage + size], 0x5A) << "past the image";
    }
    EXPECT_EQ(gx2().clears.load() >= 11u, true);
    // A buffer without image changes nothing and is not counted.
    const uint64_t clears = gx2().clears.load();
    set_word(kColor + 36, 0);
    clear_color(kColor, 1, 1, 1, 1);
    EXPECT_EQ(gx2().clears.load(), clears);
}

TEST_F(CpuSurface, DepthStencilClears) {
    make(kColor, 64, 16, 0x011, 4, kImage, 4);
    const uint32_t size = word(kColor + 32);
    std::memset(mem + kImage, 0x12, size);
    clear_depth(kColor, 1.0f, 0x55, 1);  // depth only: stencil bytes stay
    EXPECT_TRUE(every(kImage, size, {0xFF, 0xFF, 0xFF, 0x12}));
    clear_depth(kColor, 0.5f, 0x1FF, 3);
    EXPECT_TRUE(every(kImage, size, {0x00, 0x00, 0x80, 0xFF}));
    clear_depth(kColor, 0.0f, 0x07, 2);  // stencil only
    EXPECT_TRUE(every(kImage, size, {0x00, 0x00, 0x80, 0x07}));
    clear_depth(kColor, 0.0f, 0, 0);  // nothing
    EXPECT_TRUE(every(kImage, size, {0x00, 0x00, 0x80, 0x07}));

    make(kColor, 64, 16, 0x80E, 4, kImage, 4);
    clear_depth(kColor, 2.0f, 0, 1);  // not clamped
    EXPECT_TRUE(every(kImage, word(kColor + 32), {0x00, 0x00, 0x00, 0x40}));
    // 0x806 is laid out at 16 bits per element; its clear still stores the depth float in
    // every word of that image, and nothing past it.
    make(kColor, 64, 16, 0x806, 4, kImage, 4);
    ASSERT_EQ(word(kColor + 32), 64u * 16 * 2);
    mem[kImage + 2048] = 0x77;
    clear_depth(kColor, 1.0f, 0, 1);
    EXPECT_TRUE(every(kImage, 2048, {0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(mem[kImage + 2048], 0x77);
    make(kColor, 64, 16, 0x005, 4, kImage, 4);
    clear_depth(kColor, 3.0f, 0, 1);
    EXPECT_TRUE(every(kImage, word(kColor + 32), {0xFF, 0xFF}));
}

TEST_F(CpuSurface, CopiesBetweenLayoutsAndTheirRefusals) {
    // A linear source copied into a tiled destination reads back element for element.
    make(kColor, 64, 32, 0x01A, 1, kImage);
    make(kOther, 64, 32, 0x01A, 4, kImage2);
    for (uint32_t i = 0; i < 64 * 32; ++i) tnrx::ops::store_u32(mem, kImage + i * 4, i * 2654435761u);
    call("GX2CopySurface", ctx({kColor, 0, 0, kOther, 0, 0}));
    std::vector<uint8_t> back(64 * 32 * 4);
    tnrx::gfx::detile_surface(mem + kImage2, back.data(), TileShape{64, 32, 32, 4, 64, 0, 0});
    EXPECT_EQ(std::memcmp(back.data(), mem + kImage, back.size()), 0);

    // Equal single-level layouts: one block copy of image_size bytes.
    make(kColor, 64, 32, 0x01A, 4, kImage);
    std::memset(mem + kImage2, 0, word(kOther + 32));
    call("GX2CopySurface", ctx({kColor, 0, 0, kOther, 0, 0}));
    EXPECT_EQ(std::memcmp(mem + kImage, mem + kImage2, word(kColor + 32)), 0);

    // From level 1 nothing is copied or counted; differing sizes copy nothing.
    const uint64_t copies = gx2().surface_copies.load();
    std::memset(mem + kImage2, 0, word(kOther + 32));
    call("GX2CopySurface", ctx({kColor, 1, 0, kOther, 0, 0}));
    EXPECT_EQ(gx2().surface_copies.load(), copies);
    make(kOther, 64, 16, 0x01A, 4, kImage2);
    call("GX2CopySurface", ctx({kColor, 0, 0, kOther, 0, 0}));
    make(kOther, 64, 32, 0x005, 4, kImage2);
    call("GX2CopySurface", ctx({kColor, 0, 0, kOther, 0, 0}));
    for (uint32_t i = 0; i < 64 * 32 * 4; ++i) ASSERT_EQ(mem[kImage2 + i], 0) << i;
}

TEST_F(CpuSurface, TvScanOutConvertsToTheCpuImage) {
    gx2().frame_dump_set.insert(hle_state()->frame_count.load() + 1);  // its log line is wanted
    make(kColor, 64, 16, 0x019, 4, kImage, 10);
    clear_color(kColor, 1, 1, 1, 1);
    call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 1}));
    ASSERT_EQ(gx2().cpu_tv_width, 64u);
    ASSERT_EQ(gx2().cpu_tv_height, 16u);
    ASSERT_EQ(gx2().cpu_tv_image.size(), 64u * 16 * 4);
    for (uint8_t b : gx2().cpu_tv_image) ASSERT_EQ(b, 255);
    ASSERT_FALSE(gx2().frame_log.empty());
    EXPECT_EQ(gx2().frame_log.back().rfind("scan-out ", 0), 0u);

    // 8:8:8:8 in mode 4 with a swizzle: the picture is the detiled image, alpha 255.
    make(kColor, 64, 16, 0x01A, 4, kImage, 10);
    set_word(kColor + 52, word(kColor + 52) | 0x300);
    const TileShape shape{64, 16, 32, 4, 64, 0x300, 0};
    std::vector<uint8_t> picture(64 * 16 * 4);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13 + 1);
    tnrx::gfx::retile_surface(picture.data(), mem + kImage, shape);
    call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 1}));
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    EXPECT_EQ(gx2().cpu_tv_image, picture);

    // Four 16-bit floats: 1.0, 0.5, infinity; denormals become 0.
    make(kColor, 64, 16, 0x81F, 4, kImage, 10);
    clear_color(kColor, 1, 0.5f, 1e9f, 0);
    call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 1}));
    EXPECT_EQ(gx2().cpu_tv_image[0], 255);
    EXPECT_EQ(gx2().cpu_tv_image[1], 128);
    EXPECT_EQ(gx2().cpu_tv_image[2], 255);
    EXPECT_EQ(gx2().cpu_tv_image[3], 255);
    EXPECT_EQ(tnrx::gfx::float_from_half(0x0001), 0.0f);
    EXPECT_TRUE(std::isnan(tnrx::gfx::float_from_half(0x7E00)));
}

TEST_F(CpuSurface, ScanOutOfSmallElementsReadsOnlyTheImage) {
    // A one-byte linear buffer that ends exactly at the end of committed guest memory:
    // reading four bytes per element would fault past it.
    const uint32_t end = kData + 0x200000;
    make(kColor, 256, 4, 0x001, 1, end - 1024, 10);
    ASSERT_EQ(word(kColor + 32), 1024u);
    std::memset(mem + end - 1024, 0x40, 1024);
    call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 1}));
    ASSERT_EQ(gx2().cpu_tv_image.size(), 256u * 4 * 4);
    EXPECT_EQ(gx2().cpu_tv_image[0], 0x40);
    EXPECT_EQ(gx2().cpu_tv_image[1], 0);
    EXPECT_EQ(gx2().cpu_tv_image[3], 255);
}

TEST_F(CpuSurface, TilingModesBeyondThinOneAgreeAcrossUploadAndCpuPaths) {
    // Mode 5 (2D thin2) and linear special are read through the level tables the upload uses.
    for (uint32_t mode : {5u, 8u, 16u}) {
        make(kColor, 128, 64, 0x01A, mode, kImage, 10);
        tnrx::gfx::SurfaceLayout l;
        l.dim = 1, l.width = 128, l.height = 64, l.depth = 1, l.format = 0x01A,
        l.tile_mode = word(kColor + 48);
        l.swizzle = word(kColor + 52), l.pitch = word(kColor + 60);
        tnrx::test::LevelTable view;
        ASSERT_TRUE(tnrx::test::surface_level_info(l, kImage, 0, 0, 0, view)) << mode;
        std::vector<uint8_t> picture(128 * 64 * 4);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 5 + mode);
        tnrx::test::scatter_elements(picture.data(), mem + view.address, view.table, 4);
        call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 1}));
        for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
        EXPECT_EQ(gx2().cpu_tv_image, picture) << mode;
    }
}

TEST_F(CpuSurface, RendererThatDeclinesFallsBackAndGamePadHasNoCpuPath) {
    auto r = std::make_unique<DecliningRenderer>();
    DecliningRenderer* declining = r.get();
    gx2().renderer = std::move(r);
    make(kColor, 64, 16, 0x01A, 4, kImage, 10);
    clear_color(kColor, 0, 1, 0, 1);
    EXPECT_TRUE(every(kImage, word(kColor + 32), {0, 0xFF, 0, 0xFF}));
    EXPECT_FALSE(declining->unlocked_call);
    call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 4}));
    EXPECT_TRUE(gx2().cpu_tv_image.empty());
    call("GX2CopyColorBufferToScanBuffer", ctx({kColor, 1}));
    EXPECT_EQ(gx2().cpu_tv_image.size(), 64u * 16 * 4);
    EXPECT_EQ(gx2().cpu_tv_image[1], 0xFF);
    gx2().renderer.reset();
}
