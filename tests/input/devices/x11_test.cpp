// Real X events on a plain SDL window: the test starts its own X server (Xvfb) and types
// and clicks with xdotool through the XTEST extension, as a user would.

// GoogleTest first: the X11 headers behind SDL_syswm.h define macros such as None.
#include <gtest/gtest.h>

#include "input/bindings/input_ini.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tnrx::input {
namespace {

// The X server is a member, so it starts before SetUp and stops after TearDown, when SDL has
// already closed its connection. xdotool returns before SDL has seen the input, so each action is
// followed by pump_until() on the state it should cause.
class X11Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Set before SDL_Init, so that SDL starts with the hints in place.
        set_input_hints();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("input test window", 100, 100, 640, 360, SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo fails unless the caller has filled in the version it was built with.
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
        xid_ = std::to_string(info.info.x11.window);
        testing::internal::CaptureStdout();
        load_input_config(dir_.path(), false);
        testing::internal::GetCapturedStdout();
        set_input_window(window_);
        // The condition is never true, so this simply handles events for 200 ms and lets the
        // window's start-up events pass before any input is sent.
        pump_until([] { return false; }, 200);
        // The centre of the 640 x 360 window, so later clicks land inside it.
        ASSERT_EQ(xdotool("mousemove --window " + xid_ + " 320 180"), 0);
        ASSERT_EQ(xdotool("windowfocus --sync " + xid_), 0);
        // The server may already have moved the focus, but SDL's flag changes only once the focus
        // event has been polled.
        ASSERT_TRUE(
            pump_until([this] { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }));
    }
    void TearDown() override {
        set_input_window(nullptr);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    static int xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()); }
    // Passes SDL's events to the handler until the condition holds or the time is up.
    static bool pump_until(const std::function<bool()>& done, int ms = 5000) {
        // The tick counter is 32 bits and can wrap, so the end time is compared with
        // SDL_TICKS_PASSED and not with a plain less-than.
        const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(ms);
        while (true) {
            SDL_Event e;
            while (SDL_PollEvent(&e) != 0) handle_input_event(e);
            // Checked after the queue is drained and before the clock, so the condition gets at
            // least one look even with a time of 0.
            if (done()) return true;
            if (SDL_TICKS_PASSED(SDL_GetTicks(), end)) return false;
            SDL_Delay(5);
        }
    }
    static bool held(int code) {
        // Held only for this one read and released on return, so the handler can take the mutex on
        // the next pass of pump_until().
        InputLock lock(input_mutex());
        return input_state().held_codes.count(code) != 0;
    }
    static bool relative() {
        InputLock lock(input_mutex());
        return input_state().relative_mouse;
    }

    XvfbDisplay server_{"1280x720x24"};
    TempFolder dir_;
    SDL_Window* window_ = nullptr;
    std::string xid_;
};

TEST_F(X11Input, WPushesTheLeftStickUp) {
    ASSERT_EQ(xdotool("keydown w"), 0);
    ASSERT_TRUE(pump_until([] { return held(SDL_SCANCODE_W); }));
    const PadSnapshot s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.left_y, 1.0f);
    EXPECT_FLOAT_EQ(s.left_x, 0.0f);
    // W sets the direction bit for left stick up as well as the axis value, and no other button.
    EXPECT_EQ(s.buttons, 0x10000000u);
    ASSERT_EQ(xdotool("keyup w"), 0);
    ASSERT_TRUE(pump_until([] { return !held(SDL_SCANCODE_W); }));
    EXPECT_FLOAT_EQ(read_pad_snapshot().left_y, 0.0f);
}

TEST_F(X11Input, ClickCapturesTheMouseAndEscapeReleasesIt) {
    ASSERT_EQ(xdotool("click 1"), 0);
    ASSERT_TRUE(pump_until(relative));
    // Checks SDL's real mode beside the state flag, so the two cannot drift apart unnoticed.
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    EXPECT_FALSE(held(kMouseLeft));  // the capturing click is not a press
    ASSERT_EQ(xdotool("click 1"), 0);
    ASSERT_TRUE(pump_until([] { return !held(kMouseLeft) && input_state().held_codes.empty(); }));

    ASSERT_EQ(xdotool("key Escape"), 0);
    ASSERT_TRUE(pump_until([] { return !relative(); }));
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    // Taken after the last pump_until(), whose condition locks the same mutex, and released at the
    // end of the body, before TearDown.
    InputLock lock(input_mutex());
    EXPECT_TRUE(input_state().mouse_released);
    EXPECT_EQ(input_state().held_codes.count(SDL_SCANCODE_ESCAPE), 0u);
}

}  // namespace
}  // namespace tnrx::input
