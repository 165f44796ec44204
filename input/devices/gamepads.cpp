/*
 * Keeps the map of open gamepads and brings each one's buttons, triggers and sticks up to date by
 * polling SDL, not by reading values out of events. A gamepad enters the map once opened and is
 * refreshed there at once. The held-key set and the captured mouse mode are changed here too, for
 * the event code and the overlay.
 */
#include "input/devices/devices.h"

#include "input/sdl_compat.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tnrx::input {
namespace {

// Works on the stick's length, so its direction is kept, and stretches the rest so that movement
// starts from 0 at the edge. With a dead zone of 0.15, (0.3, 0.4) has length 0.5, which becomes
// 0.35 / 0.85 = 0.41, giving about (0.25, 0.33). Lengths above 1 are cut to 1.
void apply_deadzone(float& x, float& y, float deadzone) {
    const float m = std::sqrt(x * x + y * y);
    if (m <= deadzone) {
        x = 0;
        y = 0;
        return;
    }
    const float scale = std::min((m - deadzone) / (1.0f - deadzone), 1.0f) / m;
    x *= scale;
    y *= scale;
}

}  // namespace

void open_gamepad(uint32_t id) {
    InputState& s = input_state();
    if (s.gamepads.count(id) != 0) return;
    SDL_GameController* handle = open_gamepad_by_id(id);
    if (handle == nullptr) {
        std::fprintf(stderr, "input: cannot open controller %u: %s\n", static_cast<unsigned>(id),
                     SDL_GetError());
        return;
    }
    // The entry is made only after the open succeeded, so `update_gamepad` never meets an entry
    // without a handle.
    GamepadState& pad = s.gamepads[id];
    pad.handle = handle;
    const char* name = SDL_GameControllerName(handle);
    std::printf("input: gamepad connected: %s\n",
                tnrx::platform::escaped_for_report(name != nullptr ? name : "").c_str());
    std::fflush(stdout);
    SDL_GameControllerSetSensorEnabled(handle, SDL_SENSOR_GYRO, SDL_FALSE);
    update_gamepad(pad);
}

// The pointer leads into the map and holds until that gamepad is removed, so use it only under the
// lock.
GamepadState* find_gamepad(uint32_t id) {
    auto& pads = input_state().gamepads;
    auto it = pads.find(id);
    return it == pads.end() ? nullptr : &it->second;
}

void update_gamepad(GamepadState& pad) {
    const InputState& s = input_state();
    SDL_GameController* h = pad.handle;
    // Triggers are read before the loop because bindings can treat them as buttons, pressed above
    // one half.
    pad.left_trigger = gamepad_axis(h, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    pad.right_trigger = gamepad_axis(h, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    pad.buttons = 0;
    for (const auto& [code, bits] : s.controller_bindings) {
        bool pressed;
        if (code == kRightTrigger) {
            pressed = pad.right_trigger > 0.5f;
        } else if (code == kLeftTrigger) {
            pressed = pad.left_trigger > 0.5f;
        } else {
            pressed = gamepad_button_down(h, code);
        }
        if (pressed) pad.buttons |= bits;
    }
    pad.left_x = gamepad_axis(h, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL counts down as positive, while the layer's stick directions have up as +1.
    pad.left_y = -gamepad_axis(h, SDL_CONTROLLER_AXIS_LEFTY);
    pad.right_x = gamepad_axis(h, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.right_y = -gamepad_axis(h, SDL_CONTROLLER_AXIS_RIGHTY);
    apply_deadzone(pad.left_x, pad.left_y, s.deadzone);
    apply_deadzone(pad.right_x, pad.right_y, s.deadzone);
}

void set_key_held(int32_t code, bool down) {
    auto& held = input_state().held_codes;
    if (down) {
        held.insert(code);
    } else {
        held.erase(code);
    }
}

void set_relative_mouse(bool on) {
    InputState& s = input_state();
    // The mode stays off without a window. Turning it off leaves `restore_relative` alone, so
    // callers decide whether it comes back.
    s.relative_mouse = on && s.window != nullptr;
    if (s.window != nullptr) {
        if (on) s.mouse_released = false;
        SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    }
    s.mouse_dx = 0;
    s.mouse_dy = 0;
}

}  // namespace tnrx::input
