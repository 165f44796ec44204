#include "input/input_state.h"
#include "input/pad/pad.h"

#include <algorithm>
#include <cmath>

namespace tnrx::input {

void set_pointer_wanted(bool wanted) {
    InputLock lock(input_mutex());
    input_state().pointer_wanted = wanted;
}

bool pointer_position(float& x, float& y) {
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    if (!s.pointer_mode || s.window_width < 1 || s.window_height < 1 || s.mouse_x < 0) return false;
    const float w = static_cast<float>(s.window_width);
    const float h = static_cast<float>(s.window_height);
    const float unit = std::min(h / 9.0f, w * 0.0625f);
    x = (s.mouse_x - (w - 16 * unit) * 0.5f) / (16 * unit);
    y = (s.mouse_y - (h - 9 * unit) * 0.5f) / (9 * unit);
    return x >= 0 && x <= 1 && y >= 0 && y <= 1;
}

int take_pointer_clicks() {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    return std::exchange(s.pending_clicks, 0);
}

void inject_game_buttons(std::uint32_t bits) {
    InputLock lock(input_mutex());
    input_state().injected_presses[bits] = 3;
}

void request_rumble(float strength, std::uint32_t milliseconds) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // A NaN strength would reach the motors as an undefined conversion: treat it as 0.
    s.rumble_strength = std::isnan(strength) ? 0.0f : strength;
    s.rumble_duration = milliseconds;
    s.rumble_pending = true;
}

void run_rumble_request() {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    if (!s.rumble_pending) return;
    s.rumble_pending = false;
    Uint16 v;
    if (s.rumble_strength > 1.0f) {
        v = 65535;
    } else if (s.rumble_strength < 0.0f) {
        v = 0;
    } else {
        v = static_cast<Uint16>(s.rumble_strength * 65535.0f);
    }
    for (const auto& [id, pad] : s.gamepads) SDL_GameControllerRumble(pad.handle, v, v, s.rumble_duration);
}

}  // namespace tnrx::input
