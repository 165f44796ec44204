#pragma once
// Internal helpers over the gamepads, held codes and relative mouse. The caller holds the
// input mutex; SDL is called only from the host main thread.

#include "input/input_state.h"

#include <cstdint>

namespace tnrx::input {

// Opens the gamepad with that joystick id unless it is open already; reports failure on
// stderr and skips the gamepad.
void open_gamepad(uint32_t id);
// The open gamepad of that id, or null.
GamepadState* find_gamepad(uint32_t id);
// Refreshes buttons (through the controller bindings), triggers and sticks (with the
// radial deadzone) from SDL's current state of the gamepad.
void update_gamepad(GamepadState& pad);
void set_key_held(int32_t code, bool down);
// On only with a window; always clears the summed mouse motion.
void set_relative_mouse(bool on);

}  // namespace tnrx::input
