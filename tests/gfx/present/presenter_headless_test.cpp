// The headless presenter: a device without window, surface or swapchain whose context
// the renderer can use; presents return at once and a capture stays pending.
#include "gfx/present/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/fixtures/scoped_env.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/vk_test_objects.h"

using tnrx::gfx::Presenter;
using tnrx::gfx::VulkanContext;

// Opens real headless presenters and checks what they expose and print. The first test drives one
// through window calls, a submission on its context and each kind of present; the others set
// environment variables before presenter_open, which must see them. Where output is checked, the
// capture starts before an inner scope that holds the presenter, so messages from opening, use and
// destruction are all in the text when it is read.
TEST(HeadlessPresenter, OpensOnLavapipeWithACompleteContextAndNoWindow) {
    StdoutCapture capture;
    TempFolder tmp;
    {
        Presenter p;
        // The context can be asked for before opening; a null device marks it as not yet usable.
        EXPECT_EQ(p.vulkan_context()->device, VK_NULL_HANDLE);
        ASSERT_TRUE(p.presenter_open("Vanteo", 1280, 720, true)) << p.error;
        EXPECT_NE(p.device_name().find("llvmpipe"), std::string::npos) << p.device_name();
        EXPECT_EQ(p.sdl_window(), nullptr);
        EXPECT_EQ(p.display_refresh_rate(), 60.0);
        EXPECT_EQ(p.swapchain_format(), VK_FORMAT_B8G8R8A8_UNORM);
        p.set_fullscreen_mode(2);
        p.set_window_size(1600, 900);
        EXPECT_TRUE(p.pump_events());

        const VulkanContext& ctx = *p.vulkan_context();
        EXPECT_NE(ctx.instance, VK_NULL_HANDLE);
        EXPECT_NE(ctx.physical_device, VK_NULL_HANDLE);
        EXPECT_NE(ctx.queue, VK_NULL_HANDLE);
        EXPECT_GE(ctx.api_version, VK_API_VERSION_1_3);
        EXPECT_TRUE(ctx.depth_clip_control);
        EXPECT_TRUE(ctx.depth_range_unrestricted);
        ASSERT_NE(ctx.queue_mutex, nullptr);
        // The context is usable: an offscreen image drawn and submitted under the mutex.
        TestImage img(ctx, VK_FORMAT_R8G8B8A8_UNORM, 64, 64,
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT);
        // The transition from UNDEFINED leaves the pixels without defined content, which is enough
        // here: it shows that the queue takes work and puts the image in a layout that can be
        // copied from.
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            image_barrier(cmd, img.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        });

        const uint32_t pixel = 0xFF0000FFu;
        // Requested ahead of all three presents, so each of them could have written the file.
        p.request_capture((tmp / "never.bmp").string());
        p.present_color(1, 0, 0);
        p.present_pixels(&pixel, 1, 1);
        p.present_image(img.image, 64, 64);
        EXPECT_FALSE(p.game_picture_shown_within(250));
    }
    // Checked after the presenter is gone, so a file written during its destruction would be found
    // too.
    EXPECT_FALSE(std::filesystem::exists(tmp / "never.bmp"));
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}

TEST(HeadlessPresenter, LegacyPathPrintsItsDeviceLine) {
    ScopedEnv env;
    env.set("TNRX_VK_LEGACY", "");
    env.set("TNRX_NO_DEPTH_RANGE", "1");
    StdoutCapture capture;
    // The device line goes to stderr, which StdoutCapture's text is not used for.
    testing::internal::CaptureStderr();
    {
        Presenter p;
        ASSERT_TRUE(p.presenter_open("Vanteo", 1280, 720, true)) << p.error;
        EXPECT_FALSE(p.vulkan_context()->depth_range_unrestricted);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Vulkan 1.3 device (TNRX_VK_LEGACY): render passes, classic barriers\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}

TEST(HeadlessPresenter, MissingValidationLayerFailsTheInstance) {
    ScopedEnv env;
    env.set("TNRX_VK_VALIDATION", "1");
    env.set("VK_LAYER_PATH", "/nonexistent");
    env.unset("VK_INSTANCE_LAYERS");
    // The loader looks for explicit layers in VK_LAYER_PATH only when it is set.
    Presenter p;
    EXPECT_FALSE(p.presenter_open("Vanteo", 1280, 720, true));
    EXPECT_EQ(p.error, "vkCreateInstance failed");
    // A failed open must leave the device null, as it was before the call.
    EXPECT_EQ(p.vulkan_context()->device, VK_NULL_HANDLE);
}
