// The per-frame overlay and the arrow cursor: the cursor's sizes and pixels by window
// height; without a window only rumble; on a window under its own Xvfb, the pointer-mode
// switch (waiting for the launcher), the cursor made once, mouse look handed back, SDL
// text input and the title.
#include <gtest/gtest.h>

#include "input/arrow_cursor.h"
#include "input/bindings/input_ini.h"
#include "input/devices/devices.h"
#include "input/devices/events.h"
#include "input/input_overlay.h"
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "input/text_entry.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/fresh_input.h"
#include "tests/fixtures/xvfb_display.h"

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tnrx::input {
namespace {

// Heights 0, 100 and 674 share the smallest size, 18 x 26, and 3240 and 10000 the largest, 75 x
// 114. Between them the arrow grows with the window, and the hot spot scales along with it.
TEST(ArrowCursor, SizeAndHotSpotFollowTheWindowHeight) {
    struct Case {
        int window_height, width, height, hot;
    };
    const Case cases[] = {
        {1080, 26, 39, 2}, {720, 18, 27, 2},  {674, 18, 26, 2},   {100, 18, 26, 2},
        {0, 18, 26, 2},    {2160, 51, 76, 5}, {3240, 75, 114, 8}, {10000, 75, 114, 8},
    };
    for (const Case& c : cases) {
        const ArrowImage image = draw_arrow_cursor(c.window_height);
        EXPECT_EQ(image.width, c.width) << c.window_height;
        EXPECT_EQ(image.height, c.height) << c.window_height;
        EXPECT_EQ(image.hot_x, c.hot) << c.window_height;
        EXPECT_EQ(image.hot_y, c.hot) << c.window_height;
        // Four bytes per pixel without row padding: 26 x 39 x 4 = 4056 bytes at height 1080.
        EXPECT_EQ(image.rgba.size(), size_t(c.width * c.height * 4));
    }
}

TEST(ArrowCursor, PixelsAt1080) {
    const ArrowImage image = draw_arrow_cursor(1080);
    // Rows run from the top, i across and j down: pixel (6, 14) in the 26 wide image starts at
    // byte (14 x 26 + 6) x 4 = 1480.
    auto pixel = [&](int i, int j) { return &image.rgba[size_t(j * image.width + i) * 4]; };
    // (2, 2) is the hot spot at this height, so the point that clicks is an opaque pixel of the
    // arrow itself.
    const uint8_t* tip = pixel(2, 2);
    EXPECT_EQ(tip[0], 59);
    EXPECT_EQ(tip[1], 36);
    EXPECT_EQ(tip[2], 15);
    EXPECT_EQ(tip[3], 255);
    EXPECT_EQ(pixel(0, 0)[3], 0);
    for (int j = image.height - 3; j < image.height; ++j) {
        for (int i = 0; i < image.width; ++i) EXPECT_EQ(pixel(i, j)[3], 0) << i << "," << j;
    }
    // Inside the arrow the fill shows; right of the tail only the shadow, black and faint.
    const uint8_t* inside = pixel(6, 14);
    EXPECT_EQ(inside[3], 255);
    EXPECT_GT(inside[0], 200);
    int shadow_only = 0;
    for (int j = 0; j < image.height; ++j) {
        for (int i = 0; i < image.width; ++i) {
            const uint8_t* p = pixel(i, j);
            // Pure black tells the shadow from the dark tip, whose colour is 59, 36, 15. The alpha
            // limit 89 is about 35 percent of 255.
            if (p[3] != 0 && p[0] == 0 && p[1] == 0 && p[2] == 0) {
                ++shadow_only;
                EXPECT_LE(p[3], 89) << i << "," << j;
            }
        }
    }
    // Without this the alpha check above would also pass on an image with no shadow at all.
    EXPECT_GT(shadow_only, 0);
}

TEST(InputOverlay, WithoutAWindowOnlyRumbleRuns) {
    test::reset_input_state();
    request_rumble(0.5f, 100);
    {
        // The block ends the lock before update_input_overlay(), which takes the input mutex
        // itself.
        InputLock lock(input_mutex());
        input_state().pointer_wanted = true;
        input_state().start_text_input = true;
        input_state().title_dirty = true;
    }
    update_input_overlay();
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    EXPECT_FALSE(s.rumble_pending);
    EXPECT_FALSE(s.pointer_mode);
    // The requests stay set instead of being dropped, so a window linked later can still carry
    // them out.
    EXPECT_TRUE(s.start_text_input);
    EXPECT_TRUE(s.title_dirty);
}

// The real X driver is needed because these tests ask SDL itself for the cursor, mouse mode, text
// input and title. The server member outlives TearDown, so SDL quits while its display still
// exists.
class WindowOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_input_state();
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        set_input_hints();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("overlay test", 100, 100, 640, 360, SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        testing::internal::CaptureStdout();
        load_input_config(dir_.path(), false);
        testing::internal::GetCapturedStdout();
        set_input_window(window_);
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
        // Mouse look depends on the window having the focus, so the tests begin only after SDL has
        // had time to report it.
        frames_until([this] { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; });
    }
    void TearDown() override {
        set_input_window(nullptr);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    // Events and overlay frames until the condition holds or the time is up.
    static bool frames_until(const std::function<bool()>& done, int ms = 3000) {
        const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(ms);
        while (true) {
            SDL_Event e;
            while (SDL_PollEvent(&e) != 0) handle_input_event(e);
            update_input_overlay();
            if (done()) return true;
            if (SDL_TICKS_PASSED(SDL_GetTicks(), end)) return false;
            SDL_Delay(5);
        }
    }
    template <typename F>
    static auto with_state(F f) {
        InputLock lock(input_mutex());
        return f(input_state());
    }

    XvfbDisplay server_{"1280x720x24"};
    TempFolder dir_;
    SDL_Window* window_ = nullptr;
};

TEST_F(WindowOverlay, PointerModeWaitsForTheLauncherAndMakesTheCursorOnce) {
    set_menu_open(true);
    // The wish is only stored while the launcher is open; the first overlay frame after it closes
    // makes the switch.
    set_pointer_wanted(true);
    update_input_overlay();
    EXPECT_FALSE(with_state([](InputState& s) { return s.pointer_mode; }));
    set_menu_open(false);
    // Leftovers from before the switch. Entering pointer mode must clear them, or a button held
    // for mouse look would stay held and old clicks would reach the guest.
    with_state([](InputState& s) {
        s.held_codes.insert(kMouseRight);
        s.pointer_buttons.insert(kMouseLeft);
        s.pending_clicks = 2;
        return 0;
    });
    update_input_overlay();
    SDL_Cursor* first = with_state([](InputState& s) {
        EXPECT_TRUE(s.pointer_mode);
        // The cursor is drawn for the window height, 360 here, and the height is kept beside it.
        EXPECT_EQ(s.arrow_cursor_height, 360);
        EXPECT_EQ(s.held_codes.count(kMouseRight), 0u);
        EXPECT_TRUE(s.pointer_buttons.empty());
        EXPECT_EQ(s.pending_clicks, 0);
        EXPECT_EQ(s.window_width, 640);
        return s.arrow_cursor;
    });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SDL_GetCursor(), first);
    // Leaving pointer mode puts another cursor up but keeps the arrow, so the next entry finds the
    // same pointer and does not draw it again.
    set_pointer_wanted(false);
    update_input_overlay();
    EXPECT_NE(SDL_GetCursor(), first);
    set_pointer_wanted(true);
    update_input_overlay();
    EXPECT_EQ(with_state([](InputState& s) { return s.arrow_cursor; }), first);
    EXPECT_EQ(SDL_GetCursor(), first);
}

TEST_F(WindowOverlay, MouseLookIsHandedBackAfterPointerMode) {
    with_state([](InputState& s) {
        // Called with the input mutex held, which with_state() provides. This stands in for the
        // click that captures the mouse.
        set_relative_mouse(true);
        return s.relative_mouse;
    });
    set_pointer_wanted(true);
    update_input_overlay();
    EXPECT_FALSE(with_state([](InputState& s) { return s.relative_mouse; }));
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    set_pointer_wanted(false);
    // Given several frames instead of one, because taking relative mode back depends on the
    // window's focus; the message shows whether that was the reason for a failure.
    ASSERT_TRUE(frames_until([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }))
        << "window focus: " << ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0);
    EXPECT_TRUE(with_state([](InputState& s) { return s.relative_mouse; }));
}

TEST_F(WindowOverlay, TextInputAndTitle) {
    set_title_status("60 FPS");
    update_input_overlay();
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "overlay test  |  60 FPS");
    // SDL can have text input switched on from video start-up, so it is stopped first. Only then
    // does the check below show that the overlay started it.
    SDL_StopTextInput();
    begin_text_entry(u"ab", 0);
    update_input_overlay();
    EXPECT_TRUE(SDL_IsTextInputActive());
    // During an entry the prompt replaces both the window's own title and the status, with an
    // underscore marking the end of the text.
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "Type: ab_   (Enter or A = OK, Esc or B = cancel)");
    // A text entry holds a pointer-mode wish back.
    set_pointer_wanted(true);
    update_input_overlay();
    EXPECT_FALSE(with_state([](InputState& s) { return s.pointer_mode; }));
    // The title is set again only when something in it changed.
    SDL_SetWindowTitle(window_, "elsewhere");
    update_input_overlay();
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "elsewhere");
    set_text_entry_text(u"abc");
    update_input_overlay();
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "Type: abc_   (Enter or A = OK, Esc or B = cancel)");
    // Ending the entry undoes everything in the next frame: SDL's text input stops, the base title
    // and the remembered status return, and the pointer wish that was held back takes effect.
    end_text_entry();
    update_input_overlay();
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_STREQ(SDL_GetWindowTitle(window_), "overlay test  |  60 FPS");
    EXPECT_TRUE(with_state([](InputState& s) { return s.pointer_mode; }));
}

}  // namespace
}  // namespace tnrx::input
