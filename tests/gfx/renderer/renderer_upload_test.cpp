// Texture upload from tiled guest memory: every level lands in the image as the reference
// addressing reads it; block-compressed and array surfaces; surfaces that reach past 4 GB.
#include <gtest/gtest.h>

#include "gfx/renderer/targets/surface_format.h"
#include "gfx/surface/desc_layout.h"
#include "gfx/surface/tiling.h"
#include "tests/gfx/tiling_reference.h"
#include "tests/gfx/renderer/renderer_fixture.h"

using namespace tnrx::gfx;
using tnrx::test::RendererWorld;

TEST_F(RendererWorld, TiledTextureWithMipsUploadsAsTheReferenceAddressingReadsIt) {
    // A small texture, and one whose level 0 is large enough to be stored past the caches.
    struct Case {
        uint32_t width, height, levels;
    } cases[] = {{128, 64, 5}, {1024, 512, 3}};
    uint64_t uploads = 0;
    for (const Case& c : cases) {
        const SurfaceDesc tex = laid_out(0x100000, c.width, c.height, 0x01A, 4, c.levels);
        ASSERT_GT(tex.image_size, 0u);
        ASSERT_LT(uint64_t(tex.mips) + tex.mip_size, guest.size());
        for (size_t i = 0x100000; i < 0x100000 + tex.image_size + tex.mip_size; ++i)
            guest[i] = uint8_t(i * 13 + (i >> 9));
        const SurfaceFormatInfo info = latte_surface_format(tex.format);
        auto image = vk->create_image(info.format, VK_IMAGE_TYPE_2D, c.width, c.height, 1, false,
                                      VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                      VK_IMAGE_ASPECT_COLOR_BIT, c.levels);
        ASSERT_TRUE(image);
        std::vector<uint8_t> level0;
        uint32_t pitch = 0;
        vk->upload_texture(*image, tex, info, 1, &level0, &pitch);
        EXPECT_EQ(vk->counters().uploads(), ++uploads);
        EXPECT_EQ(pitch, c.width);
        ASSERT_EQ(level0.size(), size_t(c.width) * c.height * 4);

        // Every level against the element-by-element reference; level 0 also as handed back.
        for (uint32_t level = 0; level < c.levels; ++level) {
            tnrx::test::LevelTable v;
            ASSERT_TRUE(tnrx::test::surface_level_info(desc_layout(tex), tex.image, tex.mips, level, 0, v));
            std::vector<uint8_t> want(size_t(v.width) * v.height * 4);
            tnrx::test::gather_elements(guest.data() + v.address, want.data(), v.table, 4);
            EXPECT_EQ(read_level(*image, level, 4), want) << c.width << " level " << level;
            if (level == 0) {
                EXPECT_EQ(level0, want) << c.width;
            }
        }
        vk->retire_image(std::move(image));
    }
}

TEST_F(RendererWorld, BlockCompressedAndArraySurfacesUploadEveryLevel) {
    struct Case {
        uint32_t format, width, height, levels, slices;
    } cases[] = {{0x031, 256, 256, 9, 1}, {0x033, 64, 32, 3, 1}, {0x01A, 16, 16, 2, 6}};
    uint64_t uploads = 0;
    for (const Case& c : cases) {
        SurfaceDesc tex = laid_out(0x100000, c.width, c.height, c.format, 4, c.levels);
        if (c.slices > 1) {
            tex.dim = 2;  // a 2-D array
            tex.depth = c.slices;
        }
        const SurfaceFormatInfo info = latte_surface_format(c.format);
        auto image = vk->create_image(info.format, VK_IMAGE_TYPE_2D, c.width, c.height, c.slices, false,
                                      VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                      VK_IMAGE_ASPECT_COLOR_BIT, c.levels);
        ASSERT_TRUE(image);
        std::vector<uint8_t> level0;
        uint32_t pitch = 0;
        vk->upload_texture(*image, tex, info, c.slices, &level0, &pitch);
        EXPECT_EQ(vk->counters().uploads(), ++uploads) << std::hex << c.format;
        if (info.block_compressed) {
            EXPECT_EQ(pitch, c.width / 4);
            EXPECT_EQ(level0.size(), size_t(c.width / 4) * (c.height / 4) * info.bytes);
        }
        vk->retire_image(std::move(image));
    }
    vk->end_frame();
}

TEST_F(RendererWorld, ASurfaceReachingPastTheEndOfGuestMemoryUploadsNothing) {
    SurfaceDesc tex = laid_out(0xFFFF0000u, 64, 64, 0x01A, 4, 4);
    tex.mips = 0xFFFFFFF0u;  // level 1 and up would run past 4 GB
    const SurfaceFormatInfo info = latte_surface_format(tex.format);
    auto image = vk->create_image(info.format, VK_IMAGE_TYPE_2D, 64, 64, 1, false,
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 4);
    ASSERT_TRUE(image);
    const uint64_t streamed = vk->slot().streams.empty() ? 0 : vk->slot().streams[0].used;
    vk->upload_texture(*image, tex, info, 1, nullptr, nullptr);
    EXPECT_EQ(vk->counters().uploads(), 0u);
    EXPECT_EQ(vk->slot().streams.empty() ? 0 : vk->slot().streams[0].used, streamed);
    EXPECT_EQ(image->layout, uint32_t(VK_IMAGE_LAYOUT_UNDEFINED));
    // Nor a surface with no element size, or an image larger than the surface.
    SurfaceDesc unknown = laid_out(0x100000, 64, 64, 0x01A, 4, 1);
    unknown.format = 0x03F;
    vk->upload_texture(*image, unknown, info, 1, nullptr, nullptr);
    vk->upload_texture(*image, laid_out(0x100000, 32, 32, 0x01A, 4, 4), info, 1, nullptr, nullptr);
    EXPECT_EQ(vk->counters().uploads(), 0u);
    vk->retire_image(std::move(image));
}

// The first upload after a frame end stages its texels in the next slot: that slot's
// streaming memory is reset when it begins, so staging taken before the begin would be
// handed out again (and overwritten) by the next allocation of the frame.
TEST_F(RendererWorld, AnUploadOpeningAFrameKeepsItsStagingBytes) {
    const SurfaceDesc tex = laid_out(0x100000, 64, 64, 0x01A, 4);
    for (size_t i = 0; i < tex.image_size; ++i) guest[0x100000 + i] = uint8_t(i * 7 + 3);
    const SurfaceFormatInfo info = latte_surface_format(tex.format);
    auto image = vk->create_image(info.format, VK_IMAGE_TYPE_2D, 64, 64, 1, false,
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                  VK_IMAGE_ASPECT_COLOR_BIT, 1);
    ASSERT_TRUE(image);
    vk->stream_alloc(4096, 16);  // the first slot's streaming memory holds something
    vk->end_frame();
    vk->end_frame();  // back at the first slot, not yet begun
    ASSERT_FALSE(vk->frame_memory().recording);
    std::vector<uint8_t> level0;
    vk->upload_texture(*image, tex, info, 1, &level0, nullptr);
    const BufferSpan later = vk->stream_alloc(64 * 1024, 16);
    ASSERT_NE(later.pointer, nullptr);
    std::memset(later.pointer, 0xEE, 64 * 1024);
    EXPECT_EQ(read_level(*image, 0, 4), level0);
    vk->retire_image(std::move(image));
}
