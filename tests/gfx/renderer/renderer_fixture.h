// A Vulkan renderer on the headless presenter's lavapipe device, over a small host buffer
// that stands for guest memory, with a shader-cache folder of its own. Validation
// messages go to stdout, which the fixture captures; every test ends with none of them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gfx/present/presenter.h"
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/surface/surface_layout.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/stdout_capture.h"

namespace tnrx::test {

class RendererWorld : public ::testing::Test {
protected:
    StdoutCapture capture;
    TempFolder folder;
    std::vector<uint8_t> guest = std::vector<uint8_t>(8u << 20);
    tnrx::gfx::Presenter presenter;
    std::unique_ptr<tnrx::gfx::Renderer> owner;
    tnrx::gfx::VkRenderer* vk = nullptr;

    void SetUp() override {
        std::filesystem::create_directories(folder / "shaders");
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
        std::string error;
        tnrx::gfx::create_vk_renderer(owner, *presenter.vulkan_context(), guest.data(), folder / "shaders",
                                      &error);
        ASSERT_TRUE(owner) << error;
        vk = static_cast<tnrx::gfx::VkRenderer*>(owner.get());
    }
    void TearDown() override {
        owner.reset();
        EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u) << capture.text();
    }

    // A guest surface record of a linear or tiled single-level surface at `image`.
    static tnrx::gfx::SurfaceDesc surface(uint32_t image, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t tile_mode = 1) {
        tnrx::gfx::SurfaceDesc d;
        d.width = width, d.height = height, d.format = format, d.image = image, d.tile_mode = tile_mode;
        d.pitch = width, d.image_size = width * height * 4, d.use = 2;
        return d;
    }

    // The same laid out as the guest's GX2 would lay it out (pitch, sizes, mip offsets);
    // the mip levels follow the image.
    static tnrx::gfx::SurfaceDesc laid_out(uint32_t image, uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t tile_mode, uint32_t levels = 1) {
        tnrx::gfx::SurfaceLayout l;
        l.width = width, l.height = height, l.format = format, l.tile_mode = tile_mode, l.mip_levels = levels;
        l.use = 1;
        tnrx::gfx::calc_surface_layout(l);
        tnrx::gfx::SurfaceDesc d;
        d.dim = l.dim, d.width = l.width, d.height = l.height, d.depth = l.depth, d.mip_levels = l.mip_levels;
        d.format = l.format, d.aa = l.aa, d.use = l.use, d.image_size = l.image_size, d.image = image;
        d.mip_size = l.mip_size, d.mips = levels > 1 ? image + l.image_size : 0, d.tile_mode = l.tile_mode;
        d.swizzle = l.swizzle, d.pitch = l.pitch;
        std::memcpy(d.mip_offsets, l.mip_offsets, sizeof(d.mip_offsets));
        return d;
    }

    // Level `level` of a colour image read back tightly packed (the image is left in
    // TRANSFER_SRC_OPTIMAL); waits for the GPU.
    std::vector<uint8_t> read_level(tnrx::gfx::GpuImage& image, uint32_t level, uint32_t bytes_per_texel) {
        const uint32_t w = std::max(1u, image.width >> level), h = std::max(1u, image.height >> level);
        vk->begin_frame_slot();
        vk->transition_image(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        const tnrx::gfx::BufferSpan span = vk->stream_alloc(uint64_t(w) * h * bytes_per_texel, 16);
        VkBufferImageCopy region{};
        region.bufferOffset = span.offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageExtent = {w, h, 1};
        vkCmdCopyImageToBuffer(vk->cmd(), image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, span.buffer, 1,
                               &region);
        vk->end_frame();
        vk->wait_last_submission();
        return std::vector<uint8_t>(span.pointer, span.pointer + size_t(w) * h * bytes_per_texel);
    }
};

}  // namespace tnrx::test
