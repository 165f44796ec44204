// The pad snapshot: keyboard sticks, mouse look, gamepads, touch, injected presses,
// suppression after the launcher, button repeat, and the pointer functions.

#include "input/bindings/input_ini.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/fresh_input.h"
#include "tests/input/sdl_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tnrx::input {
namespace {

using namespace test;

constexpr uint32_t kUpBit = 0x10000000, kRightBit = 0x20000000;

class Snapshot : public ::testing::Test {
protected:
    // Resets first because input_state() is shared by the whole program, and keys or gamepads left
    // by one test would show up in the next. Nothing is written to the folder, so the keys used
    // below have the bindings that load_input_config gives without a file. What it prints is
    // captured and dropped.
    void SetUp() override {
        reset_input_state();
        testing::internal::CaptureStdout();
        load_input_config(dir_.path(), false);
        testing::internal::GetCapturedStdout();
    }
    static void press(SDL_Scancode sc, bool down = true) { handle_input_event(key(sc, down)); }
    // A gamepad as the event handler leaves it after refreshing (no SDL device behind it).
    static GamepadState& pad(uint32_t id) { return input_state().gamepads[id]; }
    TempFolder dir_;
};

TEST_F(Snapshot, KeyboardSticksAndDirectionBits) {
    press(SDL_SCANCODE_W);
    PadSnapshot s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.left_x, 0);
    EXPECT_FLOAT_EQ(s.left_y, 1);
    EXPECT_EQ(s.buttons, kUpBit);
    press(SDL_SCANCODE_D);
    s = read_pad_snapshot();
    // Up and right together are (1, 1), scaled back to length 1: 1 / sqrt(2) = 0.7071. Both parts
    // are above 0.5, so both direction bits are set.
    EXPECT_FLOAT_EQ(s.left_x, 0.7071f);
    EXPECT_FLOAT_EQ(s.left_y, 0.7071f);
    EXPECT_EQ(s.buttons, kUpBit | kRightBit);
    press(SDL_SCANCODE_S);  // opposite keys cancel
    s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.left_x, 1);
    EXPECT_FLOAT_EQ(s.left_y, 0);
    // Two keys for one direction still give 1.
    input_state().key_bindings[SDL_SCANCODE_G] = KeyBinding{0, 2, 1.0f};
    press(SDL_SCANCODE_G);
    press(SDL_SCANCODE_SEMICOLON);
    press(SDL_SCANCODE_F);
    s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.right_x, 1);
    EXPECT_EQ(s.buttons & 0x8000u, 0x8000u);
}

TEST_F(Snapshot, StickAtExactlyHalfSetsNoBit) {
    pad(1).left_x = 0.5f;
    pad(1).left_y = -0.5f;
    EXPECT_EQ(read_pad_snapshot().buttons, 0u);
    pad(1).left_x = 0.51f;
    // left_y is still -0.5 and still adds nothing; the two bits come from left_x and right_y.
    pad(1).right_y = -0.6f;
    EXPECT_EQ(read_pad_snapshot().buttons, 0x20000000u | 0x00800000u);
}

TEST_F(Snapshot, LongestStickWins) {
    press(SDL_SCANCODE_W);
    press(SDL_SCANCODE_D);
    pad(1).left_x = 0.3f;
    PadSnapshot s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.left_x, 0.7071f);
    // The keyboard's stick has length 1, while (0.9, 0.9) has length 1.27 and wins. Its left_x is
    // passed on as it is, not scaled down as the keys' is.
    pad(1).left_x = 0.9f;
    pad(1).left_y = 0.9f;
    s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.left_x, 0.9f);
    // Equal lengths: the lower id stays.
    pad(2).left_x = -0.9f;
    pad(2).left_y = -0.9f;
    s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.left_x, 0.9f);
    // Left and right sticks are chosen separately: gamepad 2 has just lost the left one to gamepad
    // 1, yet supplies the right one.
    pad(2).right_x = -0.2f;
    s = read_pad_snapshot();
    EXPECT_FLOAT_EQ(s.right_x, -0.2f);
}

TEST_F(Snapshot, TouchPositions) {
    struct Case {
        float x, y;
        int16_t tx, ty;
    };
    // Positions outside 0 to 1 stop at the edges, so 1.5 gives 853 and -0.1 gives 0. Fractions are
    // cut, not rounded: 0.5 * 479 = 239.5 gives 239.
    for (const Case& c : {Case{1.0f, 0.5f, 853, 239}, Case{1.5f, -0.1f, 853, 0}, Case{0.0f, 1.0f, 0, 479}}) {
        pad(1).touch_contact = true;
        pad(1).touch_x = c.x;
        pad(1).touch_y = c.y;
        const PadSnapshot s = read_pad_snapshot();
        EXPECT_EQ(s.touch, 1);
        EXPECT_EQ(s.touch_x, c.tx);
        EXPECT_EQ(s.touch_y, c.ty);
    }
    pad(1).touch_contact = false;
    EXPECT_EQ(read_pad_snapshot().touch, 0);
}

TEST_F(Snapshot, InjectedPressesLastThreeSnapshots) {
    inject_game_buttons(0x8000);
    EXPECT_EQ(read_pad_snapshot().buttons, 0x8000u);
    EXPECT_EQ(read_pad_snapshot().buttons, 0x8000u);
    // Each read uses up one of the three snapshots. After two reads one is left; adding would make
    // four, but the next loop sees the press three times and then nothing.
    inject_game_buttons(0x8000);  // restarts at three
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read_pad_snapshot().buttons, 0x8000u) << i;
    EXPECT_EQ(read_pad_snapshot().buttons, 0u);
}

TEST_F(Snapshot, LauncherHoldsEverythingBack) {
    press(SDL_SCANCODE_F);
    set_menu_open(true);
    EXPECT_TRUE(input_state().held_codes.empty());
    inject_game_buttons(0x4000);
    pad(1).left_x = 1;
    // Snapshots taken while the launcher is open are blank and do not use up the injected press:
    // after these two reads it still lasts its full three. F does not come back, since opening the
    // launcher emptied held_codes, but the stick is seen again at once.
    for (int i = 0; i < 2; ++i) {
        const PadSnapshot s = read_pad_snapshot();
        EXPECT_EQ(s.buttons, 0u);
        EXPECT_FLOAT_EQ(s.left_x, 0);
    }
    set_menu_open(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read_pad_snapshot().buttons, 0x4000u | 0x20000000u) << i;
    EXPECT_EQ(read_pad_snapshot().buttons, 0x20000000u);
}

TEST_F(Snapshot, ButtonsHeldWhenTheLauncherClosesStayHiddenUntilReleased) {
    set_menu_open(true);
    pad(1).buttons = 0x4000 | 0x0010;  // B and R held on the gamepad
    set_menu_open(false);
    EXPECT_EQ(read_pad_snapshot().buttons, 0u);
    pad(1).buttons = 0x0010;  // B released, R still held
    EXPECT_EQ(read_pad_snapshot().buttons, 0u);
    pad(1).buttons = 0x4010;  // B pressed again: seen; R still hidden
    EXPECT_EQ(read_pad_snapshot().buttons, 0x4000u);
    pad(1).buttons = 0;
    // This read is needed although its result is dropped: the release is noticed by taking a
    // snapshot. Without it R would go from held to held and stay hidden.
    read_pad_snapshot();
    pad(1).buttons = 0x4010;
    EXPECT_EQ(read_pad_snapshot().buttons, 0x4010u);
}

TEST_F(Snapshot, MouseLookAveragesTwoSnapshots) {
    InputState& s = input_state();
    s.relative_mouse = true;
    s.mouse_dx = 10;
    s.mouse_dy = 4;  // mouse down
    PadSnapshot p = read_pad_snapshot();
    EXPECT_FLOAT_EQ(p.right_x, 0.25f);  // (0 + 10 * 0.05) / 2
    EXPECT_FLOAT_EQ(p.right_y, -0.1f);  // down is stick down
    EXPECT_FLOAT_EQ(s.mouse_dx, 0);
    p = read_pad_snapshot();
    EXPECT_FLOAT_EQ(p.right_x, 0.25f);  // the previous motion still counts once
    p = read_pad_snapshot();
    EXPECT_FLOAT_EQ(p.right_x, 0);
    s.invert_y = true;
    // 100 * 0.05 = 5, averaged with the earlier 0 gives 2.5, and that is cut to 1. Cutting before
    // the average would give 0.5. With invert_y set, mouse down is stick up.
    s.mouse_dy = 100;
    p = read_pad_snapshot();
    EXPECT_FLOAT_EQ(p.right_y, 1);  // clamped
}

TEST_F(Snapshot, ButtonRepeatPattern) {
    repeat_game_buttons(0x8000, 3000);
    inject_game_buttons(0x4000);  // not in the mask: ignored by the repeat
    std::string seen;
    for (int i = 0; i < 16; ++i) {
        input_state().held_codes.insert(SDL_SCANCODE_F);  // F gives A
        seen += (read_pad_snapshot().buttons & 0x8000) ? 'A' : '.';
    }
    // This fits a count that is 1 at the first held snapshot and hides the button when the count
    // modulo 8 is 6 or 7. The first run is therefore five long (1 to 5), the later one six (8 to
    // 13).
    EXPECT_EQ(seen, "AAAAA..AAAAAA..A");
    input_state().held_codes.clear();
    read_pad_snapshot();  // released: the count starts again
    EXPECT_EQ(input_state().repeat_counter, 0);
    input_state().held_codes.insert(SDL_SCANCODE_F);
    // Five visible snapshots again, so the sixth falls in the gap. Had the count gone on from
    // before the release, the gap would lie elsewhere.
    for (int i = 0; i < 5; ++i) read_pad_snapshot();
    EXPECT_EQ(read_pad_snapshot().buttons & 0x8000, 0u);
    // After the window: steady.
    repeat_game_buttons(0x8000, 0);
    // Lets the clock pass the end of the zero-length window. Ten reads are more than one period of
    // eight, so a repeat still running would show a gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(read_pad_snapshot().buttons & 0x8000, 0x8000u) << i;
}

TEST_F(Snapshot, PointerModeMouseMapAndWheel) {
    InputState& s = input_state();
    s.pointer_mode = true;
    s.pointer_buttons.insert(kMouseRight);
    // One pulse is used up per snapshot: the first read takes one as 0x0200, the second takes the
    // other as 0x0800, and the third finds none. The right button gives 0x4000 in both modes for
    // as long as it is held.
    s.wheel_pulses[kWheelUp] = 2;
    EXPECT_EQ(read_pad_snapshot().buttons, 0x4000u | 0x0200u);
    s.pointer_mode = false;  // outside pointer mode the wheel goes through its key binding
    EXPECT_EQ(read_pad_snapshot().buttons, 0x4000u | 0x0800u);
    EXPECT_EQ(read_pad_snapshot().buttons, 0x4000u);
}

TEST_F(Snapshot, PointerPositionOverTheWidePicture) {
    float x = -5, y = -5;
    InputState& s = input_state();
    // At 16:9 the picture is 1080 * 16 / 9 = 1920 wide, which leaves a bar of (2560 - 1920) / 2 =
    // 320 on each side. So mouse x from 320 to 2240 maps to 0 to 1.
    s.window_width = 2560;
    s.window_height = 1080;
    s.pointer_mode = true;
    EXPECT_FALSE(pointer_position(x, y));  // no mouse event yet
    EXPECT_FLOAT_EQ(x, -5);
    s.mouse_x = 320;
    s.mouse_y = 0;
    EXPECT_TRUE(pointer_position(x, y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    s.mouse_x = 2240;
    s.mouse_y = 1080;
    EXPECT_TRUE(pointer_position(x, y));
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 1);
    s.mouse_x = 100;
    s.mouse_y = 540;
    // Over the bar the result is false but the position is still written: (100 - 320) / 1920 is
    // about -0.11. With no mouse event yet, or outside pointer mode, x is left untouched.
    EXPECT_FALSE(pointer_position(x, y));
    EXPECT_LT(x, 0);
    EXPECT_FLOAT_EQ(y, 0.5f);
    s.pointer_mode = false;
    x = 7;
    EXPECT_FALSE(pointer_position(x, y));
    EXPECT_FLOAT_EQ(x, 7);
    set_pointer_wanted(true);
    EXPECT_TRUE(s.pointer_wanted);
}

TEST_F(Snapshot, RumbleRequestsAreRecorded) {
    request_rumble(0.5f, 100);
    // The request is kept with strength 0 and its own duration, not thrown away.
    request_rumble(std::nanf(""), 300);  // replaces the earlier one; NaN is no strength
    const InputState& s = input_state();
    EXPECT_TRUE(s.rumble_pending);
    EXPECT_EQ(s.rumble_strength, 0.0f);
    EXPECT_EQ(s.rumble_duration, 300u);
}

}  // namespace
}  // namespace tnrx::input
