/*
 * Merges the input state into the one pad the game sees, and decides what to hide from it. Held
 * keys, pointer buttons, injected presses and wheel pulses come first, then the mouse look, then
 * the gamepads; stick-direction bits, suppression and repeat work on the merged result. Reading is
 * not passive: each snapshot uses up mouse motion and counts pulses down, so their length is
 * measured in calls, not in time.
 */
#include "input/input_state.h"
#include "input/pad/pad.h"

#include <algorithm>
#include <chrono>

namespace tnrx::input {
namespace {

// About 1 / sqrt(2), so that a full keyboard diagonal has length 1 like a straight push.
constexpr float kDiagonal = 0.7071f;

struct StickBit {
    uint32_t bit;
    int axis;  // 0 left x, 1 left y, 2 right x, 3 right y
    bool above;
};

// Gives each stick direction a button bit, set once the axis passes one half. A keyboard diagonal
// of 0.7071 still sets both of its directions.
constexpr StickBit kStickBits[] = {
    {0x40000000, 0, false}, {0x20000000, 0, true}, {0x10000000, 1, true}, {0x08000000, 1, false},
    {0x04000000, 2, false}, {0x02000000, 2, true}, {0x01000000, 3, true}, {0x00800000, 3, false},
};

// In pointer mode the right button acts as B and the wheel as UP and DOWN. The left button is
// missing because it is counted as clicks.
uint32_t pointer_mouse_buttons(int32_t code) {
    switch (code) {
        case kMouseRight: return 0x4000;
        case kWheelUp: return 0x0200;
        case kWheelDown: return 0x0100;
        default: return 0;
    }
}

// The steady clock does not jump when the system time is set, so the repeat deadline holds.
int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void apply_key(const InputState& s, int32_t code, uint32_t& buttons, float sums[4]) {
    auto it = s.key_bindings.find(code);
    if (it == s.key_bindings.end()) return;
    const KeyBinding& b = it->second;
    if (b.axis < 0) {
        buttons |= b.bits;
    } else if (b.axis < 4) {
        // Directions are added, so opposite keys cancel out. The axis check keeps a binding from
        // writing outside the four sums.
        sums[b.axis] += b.value;
    }
}

void keyboard_stick(float& x, float& y) {
    // Two keys bound to the same direction add up to 2, hence the clamp before the diagonal is
    // scaled.
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    if (x != 0.0f && y != 0.0f) {
        x *= kDiagonal;
        y *= kDiagonal;
    }
}

// Keeps the longer stick; a tie keeps the earlier source.
void longer_stick(float& x, float& y, float px, float py) {
    if (px * px + py * py > x * x + y * y) {
        x = px;
        y = py;
    }
}

int16_t touch_coordinate(float v, int max) {
    if (v > 1.0f) return static_cast<int16_t>(max);
    if (v < 0.0f) return 0;
    return static_cast<int16_t>(v * static_cast<float>(max));
}

// Lowers an entry's count, erasing it when the count was 1 or less; the next entry.
template <typename Map, typename It>
It count_down(Map& map, It it) {
    // Returns the next position so that the caller can erase while walking the map. A count of 3
    // goes 3, 2, 1 and is erased in the third snapshot, which still sees the press.
    if (it->second <= 1) return map.erase(it);
    --it->second;
    return ++it;
}

}  // namespace

PadSnapshot read_pad_snapshot() {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    PadSnapshot snap;
    // Returns before anything is counted down, so injected presses wait until the menu closes.
    if (s.menu_open) return snap;

    float sums[4] = {0, 0, 0, 0};
    for (int32_t code : s.held_codes) apply_key(s, code, snap.buttons, sums);
    for (int32_t code : s.pointer_buttons) snap.buttons |= pointer_mouse_buttons(code);
    for (auto it = s.injected_presses.begin(); it != s.injected_presses.end();) {
        snap.buttons |= it->first;
        it = count_down(s.injected_presses, it);
    }
    for (auto it = s.wheel_pulses.begin(); it != s.wheel_pulses.end();) {
        if (s.pointer_mode) {
            snap.buttons |= pointer_mouse_buttons(it->first);
        } else {
            apply_key(s, it->first, snap.buttons, sums);
        }
        it = count_down(s.wheel_pulses, it);
    }

    keyboard_stick(sums[0], sums[1]);
    keyboard_stick(sums[2], sums[3]);
    if (s.relative_mouse) {
        const float k = s.mouse_sensitivity;
        const float dx = s.mouse_dx * k;
        const float dy = (s.invert_y ? s.mouse_dy : -s.mouse_dy) * k;
        // Half of this movement and half of the last one are added, which smooths the look. With
        // sensitivity 0.05, a single move of 10 gives 0.25 in this snapshot and 0.25 in the next.
        sums[2] = std::clamp(sums[2] + (s.previous_look_x + dx) * 0.5f, -1.0f, 1.0f);
        sums[3] = std::clamp(sums[3] + (s.previous_look_y + dy) * 0.5f, -1.0f, 1.0f);
        s.previous_look_x = dx;
        s.previous_look_y = dy;
    }
    // Also cleared when the mouse is not captured, so no old motion can turn the view later.
    s.mouse_dx = 0;
    s.mouse_dy = 0;
    snap.left_x = sums[0];
    snap.left_y = sums[1];
    snap.right_x = sums[2];
    snap.right_y = sums[3];

    for (const auto& [id, pad] : s.gamepads) {
        snap.buttons |= pad.buttons;
        longer_stick(snap.left_x, snap.left_y, pad.left_x, pad.left_y);
        longer_stick(snap.right_x, snap.right_y, pad.right_x, pad.right_y);
        if (pad.touch_contact) {
            snap.touch = 1;
            // With several gamepads touched at once, the one with the highest id wins.
            snap.touch_x = touch_coordinate(pad.touch_x, 853);
            snap.touch_y = touch_coordinate(pad.touch_y, 479);
        }
    }

    const float sticks[4] = {snap.left_x, snap.left_y, snap.right_x, snap.right_y};
    for (const StickBit& sb : kStickBits) {
        const float v = sticks[sb.axis];
        if (sb.above ? v > 0.5f : v < -0.5f) snap.buttons |= sb.bit;
    }

    // Buttons held on a gamepad as the menu closed stay hidden until released. If A (0x8000) was
    // down, its bit leaves the mask in the first snapshot without it, and the next press gets
    // through.
    s.suppressed_bits &= snap.buttons;
    snap.buttons &= ~s.suppressed_bits;

    if (s.repeat_mask != 0 && (s.repeat_mask & snap.buttons) != 0 && steady_now_ns() < s.repeat_deadline) {
        ++s.repeat_counter;
        // True for 6 and 7 in every 8 counts, so held buttons show as released for two snapshots
        // out of eight and the game sees new presses.
        if ((s.repeat_counter & 6) == 6) snap.buttons &= ~s.repeat_mask;
        return snap;
    }
    s.repeat_counter = 0;
    return snap;
}

void set_menu_open(bool open) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // A repeated call must not rebuild the suppression, or buttons pressed since the menu closed
    // would be hidden.
    if (s.menu_open == open) return;
    s.menu_open = open;
    if (open) {
        s.held_codes.clear();
        s.wheel_pulses.clear();
        // The mouse is not captured again on closing; that takes a click.
        s.relative_mouse = false;
        if (s.window != nullptr) SDL_SetRelativeMouseMode(SDL_FALSE);
        s.mouse_dx = 0;
        s.mouse_dy = 0;
    } else {
        s.suppressed_bits = 0;
        // Keeps the press that closed the menu from also acting in the game.
        for (const auto& [id, pad] : s.gamepads) s.suppressed_bits |= pad.buttons;
    }
}

void repeat_game_buttons(uint32_t mask, uint32_t milliseconds) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    s.repeat_mask = mask;
    // Widened before multiplying, because 5000 ms is 5,000,000,000 ns and does not fit in 32 bits.
    // A mask of 0 turns the repeat off.
    s.repeat_deadline = steady_now_ns() + static_cast<int64_t>(milliseconds) * 1000000;
}

}  // namespace tnrx::input
