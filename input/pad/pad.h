#pragma once
// The game-visible pad: one merged snapshot of keyboard, mouse, gamepads and injected
// presses, the launcher's hold on the input, button repeat, the pointer functions of the
// menu mouse support, and rumble requests. All take the input mutex and may be called
// from any thread unless noted.

#include <cstdint>

namespace tnrx::input {

struct PadSnapshot {
    uint32_t buttons = 0;  // game-button bits plus stick-direction bits
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0;
    uint8_t touch = 0;
    int16_t touch_x = 0;  // 0..853
    int16_t touch_y = 0;  // 0..479
};

PadSnapshot read_pad_snapshot();
// Host main thread: while open, the game sees no input.
void set_menu_open(bool open);
// Auto-repeats the mask's buttons while held, for the given time from now.
void repeat_game_buttons(uint32_t mask, uint32_t milliseconds);

void set_pointer_wanted(bool wanted);
// The mouse position over the 16:9 picture area, 0..1 each; false outside it, before any
// mouse event or outside pointer mode (x, y are then untouched unless computed).
bool pointer_position(float& x, float& y);
int take_pointer_clicks();
// The bits are pressed in the next three snapshots.
void inject_game_buttons(uint32_t bits);

// Records a request (a later one replaces it); the per-frame overlay carries it out on
// the host main thread through `apply_rumble_request` (input/pad/rumble.h).
void request_rumble(float strength, uint32_t milliseconds);

}  // namespace tnrx::input
