/*
 * Changes which key, mouse or controller input triggers which action, as a controls menu needs. An
 * input event is reduced to one integer code, the action's text is parsed into a binding, and the
 * pair is stored in the shared input state, replacing the action's earlier inputs. Keyboard and
 * mouse codes share one map, controller codes have another. Access to that state happens under the
 * input mutex, and a whole set of controls can be copied out and put back later.
 */
#include "input/bindings/binding_edits.h"

#include "input/bindings/bindings.h"
#include "input/bindings/program_keys.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/sdl_compat.h"
#include "platform/env_vars.h"

#include <utility>

namespace tnrx::input {
namespace {

constexpr int32_t kTriggerCaptureMin = 16385;  // past half of 32767

// The code the event presses on one side, or -1.
int32_t captured_code(bool controller_side, const SDL_Event& e) {
    if (controller_side) {
        if (e.type == SDL_CONTROLLERAXISMOTION) {
            // A trigger has to pass half its travel, so 16384 is ignored and 16385 is captured; a
            // light touch binds nothing. Stick axes end in -1 at any value.
            if (e.caxis.value < kTriggerCaptureMin) return -1;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) return kLeftTrigger;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return kRightTrigger;
            return -1;
        }
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            // The button that toggles the menu is refused, so it cannot be given to an action
            // here.
            return is_menu_toggle_button(e.cbutton.button) ? -1 : e.cbutton.button;
        }
        return -1;
    }
    switch (e.type) {
        case SDL_MOUSEWHEEL: {
            // The precise amount wins when it is nonzero, with the whole-step value as fallback. A
            // purely sideways scroll leaves both at zero and captures nothing.
            const float amount = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
            if (amount == 0.0f) return -1;
            return amount > 0 ? kWheelUp : kWheelDown;
        }
        case SDL_MOUSEBUTTONDOWN:
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: return kMouseLeft;
                case SDL_BUTTON_MIDDLE: return kMouseMiddle;
                case SDL_BUTTON_RIGHT: return kMouseRight;
                case SDL_BUTTON_X1: return kMouseX1;
                default: return kMouseX2;
            }
        case SDL_KEYDOWN:
            // Repeats from a held key are ignored, so only a fresh press can bind.
            if (e.key.repeat != 0 || e.key.keysym.scancode < 0) return -1;
            if (key_kept_by_program(e.key.keysym)) return -1;
            return e.key.keysym.scancode;
        default: return -1;
    }
}

// The frame dump key is reserved only while its environment setting is on; otherwise it can be
// bound like other keys.
bool kept(ProgramKey key) {
    return key != ProgramKey::none &&
           (key != ProgramKey::frame_dump || tnrx::env::on(tnrx::env::Var::dump_key));
}

// Compares the text form of the bindings and removes every key that has this action. The caller
// must hold the input mutex, here and in erase_controller_bits.
void erase_key_action(InputState& s, const std::string& action) {
    std::erase_if(s.key_bindings, [&](const auto& kv) { return binding_text(kv.second) == action; });
}

// Only an equal mask is removed: a binding that merely includes these bits along with others
// stays.
void erase_controller_bits(InputState& s, uint32_t bits) {
    std::erase_if(s.controller_bindings, [&](const auto& kv) { return kv.second == bits; });
}

}  // namespace

const std::vector<BindableAction>& bindable_actions() {
    // Built once on the first call, so the returned reference stays valid for later callers. The
    // last value is false for just the eight stick directions.
    static const std::vector<BindableAction> table = {
        {"a", "A", true},
        {"b", "B", true},
        {"x", "X", true},
        {"y", "Y", true},
        {"a+x", "X + A together", true},
        {"l", "L", true},
        {"r", "R", true},
        {"zl", "ZL", true},
        {"zr", "ZR", true},
        {"plus", "+ (Start)", true},
        {"minus", "- (Select)", true},
        {"lstick", "Left stick click", true},
        {"rstick", "Right stick click", true},
        {"up", "D-pad up", true},
        {"down", "D-pad down", true},
        {"left", "D-pad left", true},
        {"right", "D-pad right", true},
        {"lstick_up", "Move up", false},
        {"lstick_down", "Move down", false},
        {"lstick_left", "Move left", false},
        {"lstick_right", "Move right", false},
        {"rstick_up", "Camera up", false},
        {"rstick_down", "Camera down", false},
        {"rstick_left", "Camera left", false},
        {"rstick_right", "Camera right", false},
    };
    return table;
}

bool key_kept_by_program(int32_t scancode) { return kept(program_key_at(scancode)); }

bool key_kept_by_program(const SDL_Keysym& key) {
    // Checks both the key's symbol and its physical position, so a key is kept if either one
    // belongs to the program.
    return kept(program_key(key.sym)) || kept(program_key_at(key.scancode));
}

bool bind_from_event(std::string action, bool controller_side, const SDL_Event& event) {
    KeyBinding binding;
    if (!parse_binding(action, binding)) return false;
    // Controller bindings store only button bits, so an action that drives an axis has no place in
    // that map.
    if (controller_side && binding.axis >= 0) return false;
    const int32_t code = captured_code(controller_side, event);
    // All refusals come before the lock and the erasing, so a rejected event leaves the old
    // bindings as they were.
    if (code < 0) return false;
    InputLock lock(input_mutex());
    InputState& s = input_state();
    if (controller_side) {
        // Erasing must come before storing, or the new entry would be removed with the old ones.
        // Storing also replaces whatever this code did before, so each code keeps one action.
        erase_controller_bits(s, binding.bits);
        s.controller_bindings[code] = binding.bits;
    } else {
        erase_key_action(s, binding_text(binding));
        s.key_bindings[code] = binding;
    }
    return true;
}

void clear_action_bindings(std::string action, bool controller_side) {
    KeyBinding binding;
    if (!parse_binding(action, binding)) return;
    InputLock lock(input_mutex());
    InputState& s = input_state();
    if (controller_side) {
        if (binding.axis < 0) erase_controller_bits(s, binding.bits);
    } else {
        erase_key_action(s, binding_text(binding));
    }
}

ControlsCopy copy_controls() {
    // One lock spans the whole copy, so the maps and options belong to the same moment.
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    return {s.key_bindings,
            s.controller_bindings,
            s.controller_bindings_seeded,
            {s.nintendo_layout, s.mouse_sensitivity, s.invert_y}};
}

void restore_controls(const ControlsCopy& copy) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // Both maps are replaced whole, not merged, so bindings added since the copy disappear. The
    // seeded flag travels with the controller map it describes.
    s.key_bindings = copy.key_bindings;
    s.controller_bindings = copy.controller_bindings;
    s.controller_bindings_seeded = copy.controller_bindings_seeded;
    s.nintendo_layout = copy.options.nintendo_layout;
    s.mouse_sensitivity = copy.options.mouse_sensitivity;
    s.invert_y = copy.options.invert_y;
}

uint32_t controller_binding(int32_t code) {
    InputLock lock(input_mutex());
    const auto& map = input_state().controller_bindings;
    auto it = map.find(code);
    // Zero means the code has no binding. The mask is returned by value, so no reference into the
    // map outlives the lock.
    return it == map.end() ? 0 : it->second;
}

}  // namespace tnrx::input
