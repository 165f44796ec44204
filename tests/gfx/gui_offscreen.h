// Renders GUI draw data offscreen with Vanteo's own renderer on the headless presenter's
// device (lavapipe, validation layer) into an RGBA8 target, inside a pass begun through
// the compatibility layer (dynamic rendering, or render passes under TNRX_VK_LEGACY),
// and reads the pixels back. The test owns the GUI context.
#pragma once

#include <imgui.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/imgui/imgui_renderer.h"
#include "gfx/present/presenter.h"
#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/vk_test_objects.h"

// Draws GUI data into an offscreen image and hands the pixels back as plain bytes, which tests can
// probe, save as a picture or compare within a tolerance. Construction opens a headless presenter,
// then makes the target on its device and sets up the renderer for the same format. Each draw
// records clear, GUI, layout change and copy in one command buffer, then copies the mapped buffer
// out. The output captured since the opening is what validation errors are counted from.
struct Rgba {
    int r, g, b, a;
};

class GuiOffscreen {
public:
    GuiOffscreen(uint32_t width, uint32_t height, bool legacy) : width_(width), height_(height) {
        // Set or cleared before the presenter opens, so that an earlier instance in the same
        // process does not decide the mode of this one.
        if (legacy) setenv("TNRX_VK_LEGACY", "1", 1);
        else unsetenv("TNRX_VK_LEGACY");
        if (!presenter.presenter_open("Vanteo", 1280, 720, true)) throw std::runtime_error(presenter.error);
        ctx = presenter.vulkan_context();
        // Colour attachment for the drawing, transfer source for the copy into the readback
        // buffer.
        target_ = std::make_unique<TestImage>(
            *ctx, VK_FORMAT_R8G8B8A8_UNORM, width, height,
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
        std::string error;
        if (!renderer.init(*ctx, VK_FORMAT_R8G8B8A8_UNORM, error)) throw std::runtime_error(error);
    }
    ~GuiOffscreen() {
        if (ctx) {
            // The device must have finished with the objects before they are destroyed. This body
            // runs before the members' destructors, so the presenter and its device still exist
            // here.
            vkDeviceWaitIdle(ctx->device);
            renderer.shutdown();
            // The compatibility layer has to drop the view while the handle is still valid, so
            // this precedes the reset.
            tnrx::gfx::forget_image_view(target_->view);
            target_.reset();
        }
    }

    // Clears the target to `clear`, draws `data` and returns the pixels (RGBA, rows top first).
    std::vector<uint8_t> draw(const ImDrawData* data, Rgba clear = {0, 0, 0, 255}) {
        // Widened before multiplying, so that the byte count is not computed in 32 bits.
        TestBuffer readback(*ctx, VkDeviceSize(width_) * height_ * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        const VkBuffer buffer = readback.buffer;
        run_commands(*ctx, [&](VkCommandBuffer cmd) {
            // UNDEFINED lets the driver discard the previous picture, which is fine because the
            // pass clears the whole target. It also makes the first draw and later ones alike.
            image_barrier(cmd, target_->image, VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            colour.imageView = target_->view;
            colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            colour.clearValue.color = {
                {clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f}};
            VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
            ri.renderArea = {{0, 0}, {width_, height_}};
            ri.layerCount = 1;
            ri.colorAttachmentCount = 1;
            ri.pColorAttachments = &colour;
            const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
            if (tnrx::gfx::cmd_begin_rendering(cmd, &ri, &format, VK_FORMAT_UNDEFINED)) {
                renderer.render(data, cmd, {width_, height_});
                tnrx::gfx::cmd_end_rendering(cmd);
            }
            image_barrier(cmd, target_->image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            // Row length and image height stay 0, which in Vulkan means tightly packed rows; at()
            // and save() rely on that.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {width_, height_, 1};
            vkCmdCopyImageToBuffer(cmd, target_->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1,
                                   &region);
        });
        std::vector<uint8_t> pixels(size_t(width_) * height_ * 4);
        std::memcpy(pixels.data(), readback.mapped, pixels.size());
        return pixels;
    }

    Rgba at(const std::vector<uint8_t>& pixels, int x, int y) const {
        // Four bytes per pixel, row by row: with a width of 100, x 3 and y 2 start at (200 + 3) *
        // 4 = 812. Nothing checks the range, so x and y must lie inside the target.
        const size_t i = (size_t(y) * width_ + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    // Saves the picture as a PNG in the build's test-captures folder; returns its path.
    std::string save(const std::vector<uint8_t>& pixels, const std::string& name) const {
        std::filesystem::create_directories(TNRX_TEST_CAPTURE_DIR);
        const std::string path = std::string(TNRX_TEST_CAPTURE_DIR) + "/" + name + ".png";
        stbi_write_png(path.c_str(), int(width_), int(height_), 4, pixels.data(), int(width_) * 4);
        return path;
    }

    size_t validation_errors() const {
        const std::string text = capture.text();
        size_t n = 0;
        // Counts each occurrence in everything captured so far, so the number covers opening and
        // all draws, not just the last one.
        for (size_t at = text.find("Validation Error"); at != std::string::npos;
             at = text.find("Validation Error", at + 1))
            ++n;
        return n;
    }

    StdoutCapture capture;  // first: the layer's messages from the open onwards
    tnrx::gfx::Presenter presenter;
    // Borrowed from the presenter. It stays null until the opening has succeeded.
    tnrx::gfx::VulkanContext* ctx = nullptr;
    tnrx::gfx::ImguiRenderer renderer;

private:
    // Held by pointer because the image needs the device, which exists only once the presenter is
    // open.
    std::unique_ptr<TestImage> target_;
    uint32_t width_, height_;
};

// Near: each channel within tolerance.
inline bool near(Rgba a, Rgba b, int tolerance = 2) {
    // The limit itself passes: with a tolerance of 2, 128 matches 130 but not 131. Alpha counts
    // like the colours.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}
// Lets GoogleTest print the channel values when a comparison fails.
inline std::ostream& operator<<(std::ostream& os, Rgba c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
