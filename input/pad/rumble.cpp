/*
 * Hands a rumble request from any thread to the main thread through the shared state, holding one
 * request at a time.
 */
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "input/pad/rumble.h"

#include <cmath>

namespace tnrx::input {

void request_rumble(float strength, uint32_t milliseconds) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // A NaN strength would reach the motors as an undefined conversion: treat it as 0.
    s.rumble_strength = std::isnan(strength) ? 0.0f : strength;
    s.rumble_duration = milliseconds;
    s.rumble_pending = true;
}

void apply_rumble_request() {
    InputState& s = input_state();
    if (!s.rumble_pending) return;
    // Cleared even when no gamepad is open, so an old request does not rumble one connected later.
    s.rumble_pending = false;
    Uint16 v;
    // The range is checked before the conversion, which is undefined for values that do not fit;
    // 0.5 gives 32767.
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
