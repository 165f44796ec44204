// The windowed presenter under a private Xvfb on lavapipe with the validation layer, with
// and without TNRX_VK_LEGACY: captures of plain colours and letterboxed pictures, the
// overlay pass, hundreds of presents of each kind, F11, F3, resizing and minimising.
// Captures are kept in the build's test-captures folder for a look.
#include "gfx/present/gamepad_view.h"
#include "gfx/present/presenter.h"
#include "tests/gfx/present/pump_until.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/fixtures/bmp_reader.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/vk_test_objects.h"
#include "tests/fixtures/xvfb_display.h"

using tnrx::gfx::Presenter;
using tnrx::gfx::VulkanContext;

namespace {

// The capture stores blue first, so red, green and blue are compared with bytes 2, 1 and 0; the
// fourth byte is not looked at. is(px, 255, 0, 0) holds for the bytes 0, 0, 255.
bool is(const uint8_t* px, uint8_t r, uint8_t g, uint8_t b) { return px[0] == b && px[1] == g && px[2] == r; }

std::filesystem::path capture_file(const std::string& name) {
    const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
    std::filesystem::create_directories(dir);
    return dir / (name + ".bmp");
}

// The hook is given a plain function, which cannot capture a test's locals, so the count is shared
// by the whole process. A test that reads it must set it to 0 first.
int hook_events = 0;
void count_event(const SDL_Event&) { ++hook_events; }

// Queues a key press that takes effect at the next pump_events(). SDL copies the event into its
// queue, so the local one may go. No key release follows; `repeat` marks the press as one made by
// a held key.
void push_key(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

class WindowedPresenter : public ::testing::TestWithParam<bool> {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may rely on an open
    // presenter.
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        tnrx::gfx::gx2_set_gamepad_view(0);  // F3 cycles on from the view a run starts with
        if (GetParam()) {
            // Set before presenter_open(), and written in both branches, so a value left by the
            // previous test or by the shell cannot pick the path.
            setenv("TNRX_VK_LEGACY", "1", 1);
        } else {
            unsetenv("TNRX_VK_LEGACY");
        }
        ASSERT_TRUE(p.presenter_open("Vanteo", 1366, 768, false)) << p.error;
    }
    // Fails a test on a message of the validation layer even when its pixels are right.
    void TearDown() override { EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u); }
    // Part of the capture's file name, so the two runs of a test keep separate pictures, such as
    // red-core13.bmp and red-legacy.bmp.
    std::string mode() const { return GetParam() ? "legacy" : "core13"; }

    // Captures the one frame that `present` shows. The request has to come before the present, and
    // the file is read as soon as the present returns, so it must be complete by then.
    Bmp capture(const std::string& name, const std::function<void()>& present) {
        const std::filesystem::path path = capture_file(name + "-" + mode());
        // Without this a capture that was not written would go unseen: the picture of an earlier
        // run would be read in its place.
        std::filesystem::remove(path);
        p.request_capture(path.string());
        present();
        return read_bmp(path);
    }

    // A renderer-style picture: size w x h, cleared to a colour, left in TRANSFER_SRC.
    TestImage renderer_image(uint32_t w, uint32_t h, float r, float g, float b) {
        const VulkanContext& ctx = *p.vulkan_context();
        TestImage img(ctx, VK_FORMAT_R8G8B8A8_UNORM, w, h,
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT);
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            // UNDEFINED drops the old contents, which is fine as the clear writes every texel. The
            // clear needs TRANSFER_DST, and the second barrier leaves the layout that
            // present_image() is handed.
            image_barrier(cmd, img.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            const VkClearColorValue c{{r, g, b, 1.0f}};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &c, 1, &range);
            image_barrier(cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        });
        return img;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // presenter goes while the display its window is on still runs.
    XvfbDisplay xvfb;
    StdoutCapture out;
    Presenter p;
};

}  // namespace

TEST_P(WindowedPresenter, RedFrameIsCapturedRedInEveryPixel) {
    // Lavapipe reports itself as llvmpipe; another name means the test runs on a real GPU.
    EXPECT_NE(p.device_name().find("llvmpipe"), std::string::npos) << p.device_name();
    ASSERT_NE(p.sdl_window(), nullptr);
    // is() relies on this byte order, as a capture keeps the texels' bytes as they lie.
    EXPECT_EQ(p.swapchain_format(), VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_GT(p.display_refresh_rate(), 1.0);
    const Bmp bmp = capture("red", [&] { p.present_color(1, 0, 0); });
    ASSERT_EQ(bmp.width, 1366u);
    ASSERT_EQ(bmp.height, 768u);
    size_t red = 0;
    for (uint32_t y = 0; y < bmp.height; ++y) {
        for (uint32_t x = 0; x < bmp.width; ++x) red += is(bmp.at(x, y), 255, 0, 0);
    }
    EXPECT_EQ(red, size_t{1366} * 768);
    // A plain colour does not count as a game picture, however recently it was shown.
    EXPECT_FALSE(p.game_picture_shown_within(250));
    const uint32_t pixel = 0xFFFFFFFFu;
    p.present_pixels(&pixel, 0, 1);  // no size: not a game picture
    // With a window of a minute, a false answer cannot come from the time that has passed.
    EXPECT_FALSE(p.game_picture_shown_within(60000));
    EXPECT_NE(out.text().find("capture: "), std::string::npos);
}

TEST_P(WindowedPresenter, PictureInto1366x768IsDrawn1365WideWithTheLastColumnClear) {
    std::vector<uint32_t> green(1280 * 720, 0xFF00FF00u);  // bytes R=0, G=255, B=0, A=255
    p.set_sharp_scaling(true);
    const Bmp cpu = capture("cpu-1280x720-in-1366x768", [&] { p.present_pixels(green.data(), 1280, 720); });
    ASSERT_EQ(cpu.width, 1366u);
    // A generous window: the capture's file write and a loaded machine take time.
    EXPECT_TRUE(p.game_picture_shown_within(60000));
    TestImage blue = renderer_image(1280, 720, 0, 0, 1);
    const Bmp gpu = capture("gpu-1280x720-in-1366x768", [&] { p.present_image(blue.image, 1280, 720); });
    ASSERT_EQ(gpu.width, 1366u);
    // Wrong pixels are counted and checked once at the end, so a broken picture gives one number
    // and not a failure for each of its million pixels.
    size_t cpu_wrong = 0, gpu_wrong = 0;
    for (uint32_t y = 0; y < 768; ++y) {
        for (uint32_t x = 0; x < 1366; ++x) {
            // The height sets the scale: 768 * 1280 / 720 = 1365.3, cut to 1365. The one spare
            // column halves to an offset of 0, so the picture starts at x = 0 and only x = 1365
            // keeps the clear colour.
            const bool inside = x < 1365;
            cpu_wrong += !(inside ? is(cpu.at(x, y), 0, 255, 0) : is(cpu.at(x, y), 0, 0, 0));
            gpu_wrong += !(inside ? is(gpu.at(x, y), 0, 0, 255) : is(gpu.at(x, y), 0, 0, 0));
        }
    }
    EXPECT_EQ(cpu_wrong, 0u);
    EXPECT_EQ(gpu_wrong, 0u);

    // A picture of no size shows only the clear colour and is no game picture.
    Presenter* pp = &p;
    const Bmp none = capture("cpu-empty", [pp] { pp->present_pixels(nullptr, 0, 0); });
    ASSERT_EQ(none.width, 1366u);
    EXPECT_TRUE(is(none.at(683, 384), 0, 0, 0));
}

TEST_P(WindowedPresenter, OverlayDrawsInsideThePassOverThePicture) {
    p.set_overlay_renderer([](VkCommandBuffer cmd, VkExtent2D extent) {
        VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
        clear.clearValue.color = {{1.0f, 1.0f, 1.0f, 1.0f}};
        const VkClearRect rect{{{0, 0}, {extent.width / 4, extent.height / 4}}, 0, 1};
        // This command is only valid inside a render pass, so the validation layer would report a
        // hook called outside it and TearDown would fail the test.
        vkCmdClearAttachments(cmd, 1, &clear, 1, &rect);
    });
    std::vector<uint32_t> green(640 * 360, 0xFF00FF00u);
    const Bmp bmp = capture("overlay", [&] { p.present_pixels(green.data(), 640, 360); });
    ASSERT_EQ(bmp.width, 1366u);
    EXPECT_TRUE(is(bmp.at(10, 10), 255, 255, 255));
    // Just inside the far corner of the overlay: 1366 / 4 = 341 and 768 / 4 = 192, so it covers x
    // up to 340 and y up to 191.
    EXPECT_TRUE(is(bmp.at(340, 190), 255, 255, 255));
    EXPECT_TRUE(is(bmp.at(683, 384), 0, 255, 0));
    // 640x360 has the same shape as 1280x720, so the last column stays clear here too.
    EXPECT_TRUE(is(bmp.at(1365, 700), 0, 0, 0));
    // An empty function takes the overlay away; the corner must then show the picture again.
    p.set_overlay_renderer({});
    const Bmp plain = capture("overlay-removed", [&] { p.present_pixels(green.data(), 640, 360); });
    EXPECT_TRUE(is(plain.at(10, 10), 0, 255, 0));
}

TEST_P(WindowedPresenter, HundredsOfPresentsOfEachKind) {
    int overlay_calls = 0;
    // The hook holds a reference to a local while the presenter outlives the test body, so no
    // present may follow once the body has returned.
    p.set_overlay_renderer([&overlay_calls](VkCommandBuffer, VkExtent2D) { ++overlay_calls; });
    std::vector<uint32_t> small(320 * 180, 0xFF336699u), large(1280 * 720, 0xFF996633u);
    TestImage img = renderer_image(1280, 720, 0.5f, 0.25f, 0);
    for (int i = 0; i < 300; ++i) {
        p.present_color(0, 0, static_cast<float>(i % 2));
        // Every 50th round uploads 320x180 and the others 1280x720, so the picture's size changes
        // both down and up during the run.
        p.present_pixels(i % 50 == 0 ? small.data() : large.data(), i % 50 == 0 ? 320 : 1280,
                         i % 50 == 0 ? 180 : 720);
        p.present_image(img.image, 1280, 720);
        ASSERT_TRUE(p.pump_events());
    }
    // Three presents in each of 300 rounds, every one with the overlay. The check stands before
    // the capture below, which presents once more.
    EXPECT_EQ(overlay_calls, 900);
    const Bmp last = capture("after-900-presents", [&] { p.present_image(img.image, 1280, 720); });
    // 0.5 * 255 is 127.5, which may round either way; 0.25 * 255 = 63.75 gives 64.
    EXPECT_TRUE(is(last.at(683, 384), 128, 64, 0) || is(last.at(683, 384), 127, 64, 0));
}

TEST_P(WindowedPresenter, F11TogglesFullscreenAndRepeatsAndF3RepeatsAreIgnored) {
    SDL_Window* w = p.sdl_window();
    hook_events = 0;
    p.event_hook = count_event;
    p.set_fullscreen_mode(1);
    EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
    push_key(SDLK_F11);
    EXPECT_TRUE(p.pump_events());
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
    push_key(SDLK_F11, true);
    EXPECT_TRUE(p.pump_events());
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
    push_key(SDLK_F11);
    EXPECT_TRUE(p.pump_events());
    // The desktop flag contains the plain fullscreen bit and one more, so a test for non-zero
    // would also pass in exclusive fullscreen; only equality tells the two apart.
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    // While fullscreen the windowed size is left alone.
    p.set_window_size(1000, 600);
    push_key(SDLK_F3);
    push_key(SDLK_F3, true);
    EXPECT_TRUE(p.pump_events());
    // Five keys were pushed, and the hook sees the ignored repeats as well. Window events pass
    // through it too, hence "at least".
    EXPECT_GE(hook_events, 5);
    // The predicate never holds, so this simply pumps for the full second and lets the X server's
    // answers arrive.
    pump_until(p, [] { return false; });
    p.present_color(0, 0, 0);
    const Bmp full = capture("fullscreen", [&] { p.present_color(0, 0, 1); });
    EXPECT_GT(full.width, 0u);
    const std::string text = out.text();
    // SetUp starts from view 0, so the first F3 lands on picture-in-picture. The shorter text in
    // the next check would also match a second view's line, had the repeat cycled on.
    EXPECT_EQ(count_of(text, "GamePad screen: picture-in-picture\n"), 1u);
    EXPECT_EQ(count_of(text, "GamePad screen:"), 1u);
}

TEST_P(WindowedPresenter, QuitInTheMiddleLeavesTheRestQueued) {
    hook_events = 0;
    p.event_hook = count_event;
    // Window events still on their way are fetched and dropped, as the count of 2 below is exact.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    push_key(SDLK_a);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    push_key(SDLK_b);
    EXPECT_FALSE(p.pump_events());
    // The key and the quit itself reach the hook; SDLK_b stays queued for the next call, which
    // returns true again.
    EXPECT_EQ(hook_events, 2);
    EXPECT_TRUE(p.pump_events());
    EXPECT_GE(hook_events, 3);
}

TEST_P(WindowedPresenter, ResizingRebuildsTheSwapchainAndMinimisingDoesNotStopPresenting) {
    p.present_color(0, 0, 0);
    p.set_window_size(1600, 900);
    int w = 0, h = 0;
    // The X server answers a resize later, so the size is awaited before the capture.
    ASSERT_TRUE(pump_until(p, [&] {
        SDL_GetWindowSize(p.sdl_window(), &w, &h);
        return w == 1600 && h == 900;
    }));
    const Bmp resized = capture("resized-1600x900", [&] { p.present_color(0, 1, 0); });
    EXPECT_EQ(resized.width, 1600u);
    EXPECT_EQ(resized.height, 900u);
    EXPECT_NE(out.text().find("swapchain: 1600x900, "), std::string::npos);

    // Without a window manager the X server keeps the window mapped at its size; the
    // presenter must go on through the minimise and restore either way.
    SDL_MinimizeWindow(p.sdl_window());
    pump_until(p, [] { return false; });
    for (int i = 0; i < 10; ++i) p.present_color(0, 0, 0);
    SDL_RestoreWindow(p.sdl_window());
    pump_until(p, [] { return false; });
    const Bmp restored = capture("restored", [&] { p.present_color(0, 0, 1); });
    EXPECT_EQ(restored.width, 1600u);
    EXPECT_TRUE(is(restored.at(800, 450), 0, 0, 255));

    // A rebuild on request reads TNRX_VSYNC anew.
    setenv("TNRX_VSYNC", "1", 1);
    // This only asks; the present that follows is expected to rebuild and print the line looked
    // for below.
    p.request_swapchain_rebuild();
    p.present_color(0, 0, 0);
    EXPECT_NE(out.text().find("swapchain: 1600x900, fifo (vsync)\n"), std::string::npos);
}

// Runs each test twice, the parameter being what SetUp and mode() read through GetParam().
INSTANTIATE_TEST_SUITE_P(Paths, WindowedPresenter, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Core13"; });
