#pragma once
// The input layer's one process-wide state and its mutex. Public functions of the layer
// lock `InputLock`; internal helpers (named so in their headers) expect the caller to
// hold it. The overlay, text entry and launcher parts of the layer reach the same state
// through `input_state()`.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tnrx::input {

// Keyboard-and-mouse input codes: 0..999 SDL scancodes, then the mouse.
inline constexpr int kMouseLeft = 1000;
inline constexpr int kMouseRight = 1001;
inline constexpr int kMouseMiddle = 1002;
inline constexpr int kMouseX1 = 1003;
inline constexpr int kMouseX2 = 1004;
inline constexpr int kWheelUp = 1005;
inline constexpr int kWheelDown = 1006;

// Gamepad codes beyond the buttons: the triggers.
inline constexpr int kLeftTrigger = 200;
inline constexpr int kRightTrigger = 201;

struct KeyBinding {
    uint32_t bits = 0;   // game-button bits, 0 for none
    int32_t axis = -1;   // stick axis 0..3, or -1 for a button binding
    float value = 0.0f;  // +1 or -1 for a stick direction
};

struct StickDirection {
    int32_t axis;
    float value;
};

struct GamepadState {
    SDL_GameController* handle = nullptr;  // owned: closed when the gamepad is removed
    uint32_t buttons = 0;
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0;
    float left_trigger = 0, right_trigger = 0;
    bool touch_contact = false;
    float touch_x = 0, touch_y = 0;
};

// "A" -> 0x8000 ...; ordered by name, exact and case-sensitive.
const std::map<std::string, uint32_t>& game_button_names();
// "LSTICK_UP" -> {1, +1} ...
const std::map<std::string, StickDirection>& stick_direction_names();

struct InputState {
    std::map<int32_t, KeyBinding> key_bindings;
    std::map<int32_t, uint32_t> controller_bindings;
    bool controller_bindings_seeded = false;
    bool nintendo_layout = true;
    float deadzone = 0.15f;
    float mouse_sensitivity = 0.05f;
    bool invert_y = false;
    int32_t wheel_frames = 3;
    std::set<int32_t> held_codes;
    std::map<int32_t, int32_t> wheel_pulses;
    std::map<uint32_t, GamepadState> gamepads;
    std::set<int32_t> pointer_buttons;
    std::map<uint32_t, int32_t> injected_presses;
    SDL_Window* window = nullptr;
    std::filesystem::path config_path;
    std::string base_title, status_text;
    bool title_dirty = false;

    // Text entry.
    bool text_active = false, text_confirmed = false, text_cancelled = false;
    std::u16string text;
    uint32_t text_change_counter = 0;
    size_t text_max_length = 0;
    bool osk_shown = false, start_text_input = false, stop_text_input = false;

    int32_t button_log_count = 0;
    bool menu_open = false;
    bool relative_mouse = false;
    bool restore_relative = false;
    bool mouse_released = false;
    bool pointer_mode = false, pointer_wanted = false;
    int32_t pending_clicks = 0;
    float mouse_dx = 0, mouse_dy = 0;
    float mouse_x = -1, mouse_y = -1;

    // Per-frame overlay.
    int window_width = 0, window_height = 0;
    SDL_Cursor* arrow_cursor = nullptr;
    int arrow_cursor_height = 0;
    bool cursor_hidden = false;

    // Pad snapshot, repeat and rumble.
    bool rumble_pending = false;
    float rumble_strength = 0;
    uint32_t rumble_duration = 0;
    uint32_t suppressed_bits = 0;
    float previous_look_x = 0, previous_look_y = 0;
    uint32_t repeat_mask = 0;
    int64_t repeat_deadline = 0;
    int32_t repeat_counter = 0;
};

InputState& input_state();
std::mutex& input_mutex();
using InputLock = std::lock_guard<std::mutex>;

}  // namespace tnrx::input
