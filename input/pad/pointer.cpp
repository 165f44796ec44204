/*
 * Gives callers the menu pointer's position and clicks, and lets them press game buttons by
 * program.
 */
#include "input/input_state.h"
#include "input/pad/pad.h"

#include <algorithm>
#include <utility>

namespace tnrx::input {

void set_pointer_wanted(bool wanted) {
    InputLock lock(input_mutex());
    input_state().pointer_wanted = wanted;
}

bool pointer_position(float& x, float& y) {
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    // `mouse_x` starts at -1, which marks that no mouse position is known yet.
    if (!s.pointer_mode || s.window_width < 1 || s.window_height < 1 || s.mouse_x < 0) return false;
    const float w = static_cast<float>(s.window_width);
    const float h = static_cast<float>(s.window_height);
    // One sixteenth of the picture's width. At 1920x1200 it is min(133.3, 120) = 120, so the
    // picture is 1920x1080 with 60-pixel bars, and y = 600 gives 0.5.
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

void inject_game_buttons(uint32_t bits) {
    InputLock lock(input_mutex());
    // Injecting the same bits again restarts their count.
    input_state().injected_presses[bits] = 3;
}

}  // namespace tnrx::input
