// The window's size on a private Xvfb display of 1280x800 (lavapipe, validation layer): the
// size hook sees the display's usable size and the window is made, centred, at the size it
// gives; the window cannot be made smaller than the launcher lays out in, though a window
// manager that insists on a smaller size is put back only once; and in both fullscreen
// modes, and back, the swapchain follows the window's new size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gfx/present/presenter.h"
#include "tests/gfx/present/pump_until.h"
#include "gfx/present/sdl_window.h"
#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

using tnrx::gfx::Presenter;

namespace {

// The X server is given up to two seconds to answer.
constexpr int kSettleMs = 2000;

class WindowSizeWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"; }
    void TearDown() override { EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u); }

    // The size of the picture the next present shows, as captured from the swapchain.
    std::pair<uint32_t, uint32_t> presented_size(const std::string& name) {
        const std::string path = (std::filesystem::path(TNRX_TEST_CAPTURE_DIR) / (name + ".bmp")).string();
        std::filesystem::create_directories(TNRX_TEST_CAPTURE_DIR);
        std::filesystem::remove(path);
        p.present_color(0, 0, 0);
        p.request_capture(path);
        p.present_color(0, 0, 1);
        const Bmp b = read_bmp(path);
        return {b.width, b.height};
    }
    // Resizes the window as the X server sees it, behind SDL's back, as a window manager does.
    static void resize_x_window(int width, int height) {
        const std::string command = "xdotool search --name '^Vanteo$' windowsize --sync %@ " +
                                    std::to_string(width) + " " + std::to_string(height) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::pair<int, int> window_size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(p.sdl_window(), &w, &h);
        return {w, h};
    }

    XvfbDisplay xvfb{"1280x800x24"};
    StdoutCapture out;
    Presenter p;
};

TEST_F(WindowSizeWindow, TheHookSeesTheDisplayAndTheWindowIsMadeCentredAtItsSize) {
    int seen_width = 0, seen_height = 0, asked_width = 0, asked_height = 0;
    p.fit_window = [&](int usable_width, int usable_height, int& width, int& height) {
        seen_width = usable_width;
        seen_height = usable_height;
        asked_width = width;
        asked_height = height;
        width = 1000;
        height = 600;
    };
    ASSERT_TRUE(p.presenter_open("Vanteo", 100, 50, false)) << p.error;
    EXPECT_EQ(seen_width, 1280);
    EXPECT_EQ(seen_height, 800);
    EXPECT_EQ(asked_width, 100);
    EXPECT_EQ(asked_height, 50);
    EXPECT_EQ(window_size(), std::make_pair(1000, 600));
    int x = -1, y = -1;
    SDL_GetWindowPosition(p.sdl_window(), &x, &y);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 100);
}

// Asked for less, by a resize or a drag, the window keeps the launcher's smallest size.
TEST_F(WindowSizeWindow, TheWindowKeepsTheSmallestSizeTheLauncherLaysOutIn) {
    ASSERT_TRUE(p.presenter_open("Vanteo", 1280, 720, false)) << p.error;
    int min_width = 0, min_height = 0;
    SDL_GetWindowMinimumSize(p.sdl_window(), &min_width, &min_height);
    EXPECT_EQ(min_width, tnrx::gfx::kMinimumWindowWidth);
    EXPECT_EQ(min_height, tnrx::gfx::kMinimumWindowHeight);
    p.set_window_size(400, 300);
    pump_until(
        p, [] { return false; }, kSettleMs);
    EXPECT_EQ(window_size(), std::make_pair(960, 540));
    EXPECT_EQ(presented_size("window-at-its-minimum"), std::make_pair(960u, 540u));

    // A drag with no window manager to hold the hint (this display has none) is put back.
    p.set_window_size(1280, 720);
    ASSERT_TRUE(pump_until(
        p, [&] { return window_size() == std::make_pair(1280, 720); }, kSettleMs));
    resize_x_window(400, 300);
    EXPECT_TRUE(pump_until(
        p, [&] { return window_size() == std::make_pair(960, 540); }, kSettleMs))
        << window_size().first << "x" << window_size().second;
    EXPECT_EQ(presented_size("window-dragged-below-its-minimum"), std::make_pair(960u, 540u));
}

// The sizes of the window's size events, for counting put-backs (the hook is a plain
// function).
std::vector<std::pair<int, int>> g_sizes;
void record_size(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        g_sizes.emplace_back(e.window.data1, e.window.data2);
}
// How often the window came to the smallest size from another one.
int put_backs() {
    int n = 0;
    const std::pair<int, int> smallest{tnrx::gfx::kMinimumWindowWidth, tnrx::gfx::kMinimumWindowHeight};
    for (size_t i = 1; i < g_sizes.size(); ++i)
        if (g_sizes[i] == smallest && g_sizes[i - 1] != smallest) ++n;
    return n;
}

// A window manager that re-tiles the window to the same small size again and again is put
// back once, then heeded; a new size below the smallest, after one that fits, is put back again.
TEST_F(WindowSizeWindow, AWindowManagerThatInsistsOnASmallSizeIsPutBackOnceThenHeeded) {
    ASSERT_TRUE(p.presenter_open("Vanteo", 1280, 720, false)) << p.error;
    g_sizes.clear();
    p.event_hook = record_size;
    for (int i = 0; i < 30; ++i) {
        resize_x_window(700, 400);
        pump_until(
            p, [] { return false; }, 150);
    }
    EXPECT_EQ(put_backs(), 1);
    EXPECT_EQ(window_size(), std::make_pair(700, 400));
    EXPECT_EQ(presented_size("window-held-small-by-its-manager"), std::make_pair(700u, 400u));

    p.set_window_size(1280, 720);
    ASSERT_TRUE(pump_until(
        p, [&] { return window_size() == std::make_pair(1280, 720); }, kSettleMs));
    resize_x_window(700, 400);
    EXPECT_TRUE(pump_until(
        p, [&] { return put_backs() == 2; }, kSettleMs))
        << put_backs();
    EXPECT_EQ(window_size(), std::make_pair(960, 540));
    p.event_hook = nullptr;
}

TEST_F(WindowSizeWindow, TheSwapchainFollowsTheWindowIntoFullscreenAndBack) {
    ASSERT_TRUE(p.presenter_open("Vanteo", 1280, 720, false)) << p.error;
    EXPECT_EQ(presented_size("fullscreen-before"), std::make_pair(1280u, 720u));
    for (const int mode : {1, 2}) {
        const std::string name = mode == 1 ? "borderless" : "exclusive";
        // SDL takes the display's size at once; the window system makes it a moment later
        // (with no window manager on this display, the test does what one would).
        p.set_fullscreen_mode(mode);
        EXPECT_TRUE(pump_until(
            p, [&] { return window_size() == std::make_pair(1280, 800); }, kSettleMs))
            << name;
        p.present_color(0, 0, 0);
        resize_x_window(1280, 800);
        pump_until(
            p, [] { return false; }, kSettleMs);
        EXPECT_EQ(presented_size("fullscreen-" + name), std::make_pair(1280u, 800u)) << name;
        p.set_fullscreen_mode(0);
        resize_x_window(1280, 720);
        EXPECT_TRUE(pump_until(
            p, [&] { return window_size() == std::make_pair(1280, 720); }, kSettleMs))
            << name;
        EXPECT_EQ(presented_size("fullscreen-after-" + name), std::make_pair(1280u, 720u)) << name;
    }
}

}  // namespace
