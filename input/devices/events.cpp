/*
 * Turns SDL events into changes of the shared input state, which the snapshot and the overlay read
 * later. An event goes first to the text entry, which may use it up; the rest go by type to the
 * held keys, the mouse, the wheel or the gamepads. Keyboard and mouse events are dropped while the
 * menu is open, but gamepad events still refresh the pads. The public functions that use the state
 * take the input mutex once, and the helpers here rely on that lock because it is not recursive.
 */
#include "input/devices/events.h"

#include "input/devices/devices.h"
#include "input/input_state.h"
#include "input/sdl_compat.h"

#include <cstdio>

namespace tnrx::input {
namespace {

// Caps the console log for the process, counted over all controllers together and not for each
// one.
constexpr int32_t kLoggedButtonPresses = 12;

// Called after an edit or a decision. The counter lets a reader notice the change without
// comparing texts, and the dirty mark makes the next overlay pass rebuild the window title.
void text_changed(InputState& s) {
    ++s.text_change_counter;
    s.title_dirty = true;
}

// The text entry takes keyboard events while it is open and undecided; true when the
// event is done with.
bool text_entry_event(InputState& s, const SDL_Event& e) {
    // Once confirmed or cancelled, the entry takes no more events, so a later key cannot alter the
    // decided text.
    if (!s.text_active || s.text_confirmed || s.text_cancelled) return false;
    switch (e.type) {
        case SDL_KEYDOWN: {
            const SDL_Scancode sc = e.key.keysym.scancode;
            if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) {
                s.text_confirmed = true;
            } else if (sc == SDL_SCANCODE_ESCAPE) {
                s.text_cancelled = true;
            } else if (sc == SDL_SCANCODE_BACKSPACE) {
                // Backspace on an empty text is used up but is no change; `pop_back` on an empty
                // string would be undefined.
                if (s.text.empty()) return true;
                s.text.pop_back();
            } else {
                // Other keys are swallowed so that typing does not also press bound game buttons.
                // Their characters arrive separately as SDL_TEXTINPUT.
                return true;
            }
            text_changed(s);
            return true;
        }
        case SDL_KEYUP: return true;
        case SDL_TEXTINPUT:
            for (char16_t unit : utf8_to_utf16(e.text.text)) {
                // A maximum of 0 means no limit. The length counts UTF-16 units, and units past
                // the limit are dropped one by one: with a maximum of 5 and 4 stored, pasting
                // three letters keeps the first.
                if (s.text_max_length == 0 || s.text.size() < s.text_max_length) s.text.push_back(unit);
            }
            text_changed(s);
            return true;
        case SDL_CONTROLLERBUTTONDOWN: {
            // While `osk_shown` is set, gamepad buttons do not decide the entry here.
            if (s.osk_shown) return false;
            const int b = e.cbutton.button;
            // Button codes are positions, so the layout decides which position confirms: east with
            // the Nintendo layout, south otherwise. Cancel takes the other one, and Start confirms
            // in both.
            const int confirm = s.nintendo_layout ? kButtonEast : kButtonSouth;
            const int cancel = s.nintendo_layout ? kButtonSouth : kButtonEast;
            if (b == confirm || b == kButtonStart) {
                s.text_confirmed = true;
                text_changed(s);
            } else if (b == cancel) {
                s.text_cancelled = true;
                text_changed(s);
            }
            // Not used up even when it decided the entry: the press must still be logged and
            // refresh the gamepad's state.
            return false;
        }
        default: return false;
    }
}

// Prints the button's name beside the game bits it is bound to, so that a wrong binding shows in
// the output. An unbound button prints 00000000.
void log_button_press(InputState& s, const SDL_ControllerButtonEvent& e) {
    if (s.button_log_count >= kLoggedButtonPresses) return;
    ++s.button_log_count;
    auto it = s.controller_bindings.find(e.button);
    const uint32_t bits = it == s.controller_bindings.end() ? 0 : it->second;
    const char* name = gamepad_string_for_button(e.button);
    std::printf("input: controller %u button %s -> game buttons %08X%s\n", static_cast<unsigned>(e.which),
                name != nullptr ? name : "", static_cast<unsigned>(bits),
                s.menu_open ? " (menu open: for the launcher)" : "");
    // Flushed at once so that the line appears even when stdout is buffered into a file or pipe.
    std::fflush(stdout);
}

// Maps SDL's button numbers to the layer's codes from 1000 up, which share one number space with
// the scancodes. Any button beyond the first four counts as X2.
int32_t mouse_button_code(int button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return kMouseLeft;
        case SDL_BUTTON_MIDDLE: return kMouseMiddle;
        case SDL_BUTTON_RIGHT: return kMouseRight;
        case SDL_BUTTON_X1: return kMouseX1;
        default: return kMouseX2;
    }
}

void key_event(InputState& s, const SDL_KeyboardEvent& e) {
    // The held set already has the key, so the system's key repeat adds nothing.
    if (e.repeat != 0) return;
    const SDL_Scancode sc = e.keysym.scancode;
    // These two keys never enter the held codes, so a binding to them cannot fire. Pressing one
    // gives the mouse back instead.
    if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_F11) {
        if (e.type == SDL_KEYDOWN) {
            if (s.relative_mouse) set_relative_mouse(false);
            // Without this, leaving pointer mode later would capture the mouse again.
            // `mouse_released` keeps the system cursor visible until the mouse is next captured.
            s.restore_relative = false;
            s.mouse_released = true;
        }
        return;
    }
    set_key_held(sc, e.type == SDL_KEYDOWN);
}

void mouse_button_event(InputState& s, const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // In pointer mode the buttons work on the menu pointer and skip the key bindings. Left presses
    // are counted until `take_pointer_clicks` collects them, while the right button is kept as
    // held; other buttons are ignored.
    if (s.pointer_mode) {
        if (e.button != SDL_BUTTON_LEFT && e.button != SDL_BUTTON_RIGHT) return;
        // The click carries its own position, so the pointer is right even if no motion event came
        // before it.
        s.mouse_x = static_cast<float>(e.x);
        s.mouse_y = static_cast<float>(e.y);
        if (e.button == SDL_BUTTON_LEFT) {
            if (down) ++s.pending_clicks;
        } else if (down) {
            s.pointer_buttons.insert(kMouseRight);
        } else {
            s.pointer_buttons.erase(kMouseRight);
        }
        return;
    }
    if (!s.relative_mouse) {
        // The click that captures the mouse is not passed on as a held button; bound mouse buttons
        // work from the next press.
        if (e.button == SDL_BUTTON_LEFT && down) set_relative_mouse(true);
        return;
    }
    set_key_held(mouse_button_code(e.button), down);
}

void wheel_event(InputState& s, const SDL_MouseWheelEvent& e) {
    if (!s.relative_mouse && !s.pointer_mode) return;
    // The precise amount wins when there is one; the whole-step amount is the fallback.
    const float amount = e.preciseY != 0.0f ? e.preciseY : static_cast<float>(e.y);
    if (amount == 0.0f) return;
    // A wheel has no release event, so a turn becomes a press lasting `wheel_frames` snapshots.
    // Another turn the same way restarts the count and does not add to it.
    s.wheel_pulses[amount > 0 ? kWheelUp : kWheelDown] = s.wheel_frames;
}

void refresh_gamepad(uint32_t id) {
    if (GamepadState* pad = find_gamepad(id)) update_gamepad(*pad);
}

}  // namespace

// The two drivers are switched on by name, and background events keep gamepads reporting while the
// window has no focus.
void set_input_hints() {
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    // SDL2 swaps Nintendo face buttons to match their labels; the layer wants positions.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
}

void set_input_window(SDL_Window* window) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    s.window = window;
    const char* title = window != nullptr ? SDL_GetWindowTitle(window) : nullptr;
    // A null title becomes an empty one, since a std::string must not be assigned from a null
    // pointer.
    s.base_title = title != nullptr ? title : "";
}

void set_title_status(const std::string& text) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // Makes it cheap to call with the same text again and again: the title is rebuilt only after a
    // real change.
    if (text == s.status_text) return;
    s.status_text = text;
    s.title_dirty = true;
}

bool is_menu_toggle_button(int32_t button) {
    return button == kButtonGuide || button == kButtonMisc1 || button == kButtonTouchpad;
}

void handle_input_event(const SDL_Event& e) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // Must come before the log and the switch, or a typed key would also become a held game key.
    if (text_entry_event(s, e)) return;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) log_button_press(s, e.cbutton);

    switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Held keys and mouse buttons are dropped so that none stays pressed while another
                // window has the focus.
                s.held_codes.clear();
                set_relative_mouse(false);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!s.menu_open) key_event(s, e.key);
            break;
        case SDL_MOUSEMOTION:
            if (s.menu_open) break;
            s.mouse_x = static_cast<float>(e.motion.x);
            s.mouse_y = static_cast<float>(e.motion.y);
            // The position is kept in both modes, but movement is summed only while the mouse is
            // captured. The sum grows until the next snapshot uses it.
            if (s.relative_mouse) {
                s.mouse_dx += static_cast<float>(e.motion.xrel);
                s.mouse_dy += static_cast<float>(e.motion.yrel);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!s.menu_open) mouse_button_event(s, e.button);
            break;
        case SDL_MOUSEWHEEL:
            if (!s.menu_open) wheel_event(s, e.wheel);
            break;
        case SDL_CONTROLLERAXISMOTION: refresh_gamepad(static_cast<uint32_t>(e.caxis.which)); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: refresh_gamepad(static_cast<uint32_t>(e.cbutton.which)); break;
        case SDL_CONTROLLERDEVICEADDED: {
            // SDL2's added event carries a device index; the layer keys gamepads by instance id.
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
            if (id >= 0) open_gamepad(static_cast<uint32_t>(id));
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = s.gamepads.find(static_cast<uint32_t>(e.cdevice.which));
            if (it != s.gamepads.end()) {
                // The map entry holds the owned handle, so it is closed before the entry goes. An
                // id that never opened is simply not found.
                SDL_GameControllerClose(it->second.handle);
                s.gamepads.erase(it);
            }
            break;
        }
        case SDL_CONTROLLERTOUCHPADDOWN:
        case SDL_CONTROLLERTOUCHPADMOTION:
        case SDL_CONTROLLERTOUCHPADUP: {
            GamepadState* pad = find_gamepad(static_cast<uint32_t>(e.ctouchpad.which));
            // Only the first finger drives the touch point, so a second one cannot make it jump.
            if (pad == nullptr || e.ctouchpad.finger != 0) break;
            pad->touch_contact = e.type != SDL_CONTROLLERTOUCHPADUP;
            pad->touch_x = e.ctouchpad.x;
            pad->touch_y = e.ctouchpad.y;
            break;
        }
        default: break;
    }
}

}  // namespace tnrx::input
