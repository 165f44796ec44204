// The event handler over hand-built SDL events, with a window of SDL's dummy video driver
// (relative mouse needs a window to be switched on).

#include "input/bindings/input_ini.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "input/sdl_compat.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/fresh_input.h"
#include "tests/input/sdl_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tnrx::input {
namespace {

using namespace test;

// Each test feeds hand-built events to the handler through send() and then looks at the global
// input state. Everything runs on the test's own thread, so state() and held() read without taking
// the input mutex.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        reset_input_state();
        // SDL picks its video driver inside SDL_Init, so the variable has to be set before that
        // call.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test window", 0, 0, 640, 360, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        testing::internal::CaptureStdout();
        load_input_config(dir_.path(), false);
        testing::internal::GetCapturedStdout();
        set_input_window(window_);
    }
    void TearDown() override {
        // Unlinked before the window is destroyed, so the global state does not keep a pointer to
        // a dead window.
        set_input_window(nullptr);
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    static void send(const SDL_Event& e) { handle_input_event(e); }
    static const InputState& state() { return input_state(); }
    static bool held(int code) { return input_state().held_codes.count(code) != 0; }

    TempFolder dir_;
    SDL_Window* window_ = nullptr;
};

TEST_F(Events, WindowLinkTakesTheTitle) {
    EXPECT_EQ(state().base_title, "test window");
    set_title_status("60 FPS");
    EXPECT_TRUE(state().title_dirty);
    // No overlay frame runs here to consume the flag, so the test clears it by hand. If it then
    // stays false, the same status text given twice does not ask for a new title.
    input_state().title_dirty = false;
    set_title_status("60 FPS");
    EXPECT_FALSE(state().title_dirty);
}

TEST_F(Events, EscapeIsNeverHeldAndFreesTheMouse) {
    send(key(SDL_SCANCODE_W, true));
    send(mouse_button(SDL_BUTTON_LEFT, true));  // captures
    send(mouse_button(SDL_BUTTON_LEFT, false));
    ASSERT_TRUE(state().relative_mouse);
    // Planted by hand: Escape must also drop a pending wish to hand mouse look back, or the mouse
    // would be captured again after the user freed it.
    input_state().restore_relative = true;
    send(key(SDL_SCANCODE_ESCAPE, true));
    EXPECT_FALSE(held(SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(held(SDL_SCANCODE_W));
    EXPECT_FALSE(state().relative_mouse);
    EXPECT_FALSE(state().restore_relative);
    EXPECT_TRUE(state().mouse_released);
    send(key(SDL_SCANCODE_F11, true));
    EXPECT_FALSE(held(SDL_SCANCODE_F11));
    send(key(SDL_SCANCODE_W, false));
    EXPECT_FALSE(held(SDL_SCANCODE_W));
    // E was never pressed before this repeat, so a repeat alone must not make a key held.
    send(key(SDL_SCANCODE_E, true, /*repeat=*/true));
    EXPECT_FALSE(held(SDL_SCANCODE_E));
}

// While the mouse is free, a left press only captures it and is not recorded as held. The same
// press counts as a button once the mouse is captured, which is why the left button is sent twice.
TEST_F(Events, FirstClickCapturesTheNextIsHeld) {
    send(mouse_button(SDL_BUTTON_RIGHT, true));  // ignored while free
    EXPECT_FALSE(state().relative_mouse);
    EXPECT_TRUE(state().held_codes.empty());
    send(mouse_button(SDL_BUTTON_LEFT, true));
    EXPECT_TRUE(state().relative_mouse);
    EXPECT_FALSE(held(kMouseLeft));
    send(mouse_button(SDL_BUTTON_LEFT, false));
    send(mouse_button(SDL_BUTTON_LEFT, true));
    EXPECT_TRUE(held(kMouseLeft));
    // SDL numbers its second extra button 5. The higher number 9 still lands on kMouseX2.
    send(mouse_button(9, true));
    EXPECT_TRUE(held(kMouseX2));
    // Relative motion adds up, 5 + 1 = 6 and -3 + 1 = -2, while the position is simply the latest
    // one, 31.
    send(mouse_motion(30, 40, 5, -3));
    send(mouse_motion(31, 41, 1, 1));
    EXPECT_FLOAT_EQ(state().mouse_dx, 6);
    EXPECT_FLOAT_EQ(state().mouse_dy, -2);
    EXPECT_FLOAT_EQ(state().mouse_x, 31);
    // Losing focus drops held buttons, capture and collected motion together, since the releases
    // may never reach this window.
    send(focus_lost());
    EXPECT_TRUE(state().held_codes.empty());
    EXPECT_FALSE(state().relative_mouse);
    EXPECT_FLOAT_EQ(state().mouse_dx, 0);
}

// A wheel step has no release event, so it is held as a countdown: it starts at 3 and each pad
// snapshot takes one off, which gives the guest a few reads in which to see it.
TEST_F(Events, WheelPulsesOnlyWhileCaptured) {
    send(wheel(1));
    EXPECT_TRUE(state().wheel_pulses.empty());
    send(mouse_button(SDL_BUTTON_LEFT, true));
    send(wheel(1));
    EXPECT_EQ(state().wheel_pulses.at(kWheelUp), 3);
    read_pad_snapshot();
    EXPECT_EQ(state().wheel_pulses.at(kWheelUp), 2);
    // With 2 reads left, a two-step turn sets the count back to 3 instead of raising it to 5 or
    // more.
    send(wheel(2));
    EXPECT_EQ(state().wheel_pulses.at(kWheelUp), 3);  // restarted, not added
    send(wheel(0));
    send(wheel(-1));
    EXPECT_EQ(state().wheel_pulses.at(kWheelDown), 3);
}

TEST_F(Events, MenuOpenIgnoresKeysAndMouse) {
    set_menu_open(true);
    send(key(SDL_SCANCODE_W, true));
    send(mouse_button(SDL_BUTTON_LEFT, true));
    send(mouse_motion(5, 5, 1, 1));
    EXPECT_TRUE(state().held_codes.empty());
    EXPECT_FALSE(state().relative_mouse);
    // The dropped motion event leaves the position at its starting -1 instead of 5.
    EXPECT_FLOAT_EQ(state().mouse_x, -1);
}

TEST_F(Events, PointerModeCountsClicksAndHoldsTheRightButton) {
    // Set directly, because the overlay frame that normally switches the mode does not run in this
    // fixture.
    input_state().pointer_mode = true;
    send(mouse_button(SDL_BUTTON_LEFT, true, 100, 50));
    send(mouse_button(SDL_BUTTON_LEFT, false));
    send(mouse_button(SDL_BUTTON_LEFT, true));
    // Presses are counted and releases are not, so press, release, press gives 2 and a quick click
    // between two reads is not lost.
    EXPECT_EQ(state().pending_clicks, 2);
    // The first click was at x = 100. The position follows the later button events, which carry
    // the helper's default coordinates.
    EXPECT_FLOAT_EQ(state().mouse_x, 10);
    EXPECT_FALSE(state().relative_mouse);
    send(mouse_button(SDL_BUTTON_MIDDLE, true));
    send(mouse_button(SDL_BUTTON_RIGHT, true));
    // The middle press leaves no trace, and the right button goes to pointer_buttons instead of
    // held_codes, so it cannot act as a pad binding.
    EXPECT_EQ(state().pointer_buttons, std::set<int32_t>{kMouseRight});
    EXPECT_TRUE(state().held_codes.empty());
    send(mouse_button(SDL_BUTTON_RIGHT, false));
    EXPECT_TRUE(state().pointer_buttons.empty());
    send(wheel(-1));
    EXPECT_EQ(state().wheel_pulses.at(kWheelDown), 3);
    EXPECT_EQ(take_pointer_clicks(), 2);
    // Taking the clicks also resets the count, so each click is delivered once.
    EXPECT_EQ(take_pointer_clicks(), 0);
}

// The change counter goes up once per text event or effective Backspace: two text events give 2,
// the cut-off xyz gives 3, and two Backspaces, one of them a key repeat, give 5. A Backspace on
// empty text does not count.
TEST_F(Events, TextEntryTakesTheKeyboard) {
    InputState& s = input_state();
    s.text_active = true;
    s.text_max_length = 3;
    send(key(SDL_SCANCODE_BACKSPACE, true));  // empty: nothing, no change counted
    EXPECT_EQ(s.text_change_counter, 0u);
    send(text_input("h\xC3\xA9"));
    send(text_input("\xF0\x9F\x98\x80"));  // above U+FFFF: nothing appended, still counted
    EXPECT_EQ(s.text, u"h\u00e9");
    EXPECT_EQ(s.text_change_counter, 2u);
    send(text_input("xyz"));
    // The limit is 3 UTF-16 units and two are in use, so only the x of xyz fits.
    EXPECT_EQ(s.text, u"h\u00e9x");
    send(key(SDL_SCANCODE_W, true));
    send(key(SDL_SCANCODE_W, false));
    EXPECT_TRUE(s.held_codes.empty());
    send(key(SDL_SCANCODE_BACKSPACE, true));
    send(key(SDL_SCANCODE_BACKSPACE, true, /*repeat=*/true));
    EXPECT_EQ(s.text, u"h");
    EXPECT_EQ(s.text_change_counter, 5u);
    send(key(SDL_SCANCODE_KP_ENTER, true));
    EXPECT_TRUE(s.text_confirmed);
    // Decided: keys reach the held codes again.
    send(key(SDL_SCANCODE_W, true));
    EXPECT_TRUE(s.held_codes.count(SDL_SCANCODE_W));
}

// The confirming button follows the layout: east with the Nintendo layout, south without it, and
// the other of the two cancels. Start confirms as well, and north does neither.
TEST_F(Events, GamepadConfirmsAndCancelsTextByPosition) {
    struct Case {
        bool nintendo;
        int button;
        bool confirmed, cancelled;
    };
    for (const Case& c : {Case{true, kButtonEast, true, false}, Case{true, kButtonSouth, false, true},
                          Case{false, kButtonSouth, true, false}, Case{false, kButtonEast, false, true},
                          Case{false, kButtonStart, true, false}, Case{true, kButtonNorth, false, false}}) {
        InputState& s = input_state();
        s.nintendo_layout = c.nintendo;
        s.text_active = true;
        // Both results are cleared each round, because a decided entry no longer takes input.
        s.text_confirmed = s.text_cancelled = false;
        testing::internal::CaptureStdout();
        // Controller 7 was never opened; the text decision rests on the button event alone.
        send(pad_button(7, c.button));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.text_confirmed, c.confirmed) << c.button;
        EXPECT_EQ(s.text_cancelled, c.cancelled) << c.button;
    }
    input_state().text_confirmed = input_state().text_cancelled = false;
    input_state().osk_shown = true;  // the launcher's keyboard handles the pad itself
    testing::internal::CaptureStdout();
    send(pad_button(7, kButtonEast));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(state().text_confirmed);
}

// Thirteen presses are sent: one east, one paddle and eleven south. The release prints nothing and
// the thirteenth press is past the limit, which leaves 12 lines.
TEST_F(Events, FirstTwelveButtonPressesAreLogged) {
    testing::internal::CaptureStdout();
    set_menu_open(true);
    send(pad_button(3, kButtonEast));
    send(pad_button(3, kButtonEast, false));
    set_menu_open(false);
    // The paddle has no game button bound to it, so its line shows zero bits but still uses up one
    // of the twelve.
    send(pad_button(3, kButtonRightPaddle1));
    for (int i = 0; i < 11; ++i) send(pad_button(3, kButtonSouth));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out,
                ::testing::StartsWith(
                    "input: controller 3 button b -> game buttons 00008000 (menu open: for the launcher)\n"
                    "input: controller 3 button paddle1 -> game buttons 00000000\n"
                    "input: controller 3 button a -> game buttons 00004000\n"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12);
}

TEST(Utf8, ToUtf16) {
    // The combining accent stays a unit of its own; nothing is composed into the single character
    // of the next case.
    EXPECT_EQ(utf8_to_utf16("e\xCC\x81"), u"e\u0301");
    EXPECT_EQ(utf8_to_utf16("\xC3\xA9"), u"\u00e9");
    EXPECT_EQ(utf8_to_utf16("\xE2\x82\xAC!"), u"\u20ac!");
    // A four-byte sequence is dropped whole and the text on both sides of it is kept.
    EXPECT_EQ(utf8_to_utf16("a\xF0\x9F\x98\x80z"), u"az");
    EXPECT_EQ(utf8_to_utf16("a\tb\n"), u"ab");
    EXPECT_EQ(utf8_to_utf16("\xE2\x82z"), u"z");  // cut short: resumes at the next byte
    EXPECT_EQ(utf8_to_utf16(""), u"");
}

TEST(MenuToggle, GuideMiscAndTouchpadOnly) {
    // Starts at -1 and runs 200 past the known buttons, so ids outside the valid range must answer
    // false too.
    for (int b = -1; b < kButtonCount + 200; ++b) {
        EXPECT_EQ(is_menu_toggle_button(b), b == kButtonGuide || b == kButtonMisc1 || b == kButtonTouchpad)
            << b;
    }
}

}  // namespace
}  // namespace tnrx::input
