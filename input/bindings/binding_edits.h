#pragma once
// What the launcher's controls page needs: the bindable actions, capturing a binding
// from a live event, clearing an action, the texts that list an action's keys and
// buttons, and labels of the user's gamepad. Host main thread; the tables and
// `controller_button_text` take no lock.

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "input/bindings/bindings.h"

namespace tnrx::input {

struct BindableAction {
    const char* name;   // the action's binding text: "a", "a+x", "lstick_up"
    const char* label;  // shown by the launcher
    bool is_button;     // false for the stick directions
};

const std::vector<BindableAction>& bindable_actions();
// A key the program acts on itself wherever the window has the focus (program_keys.h):
// Escape, F1, F2, F3, F11, and F9 with TNRX_DUMP_KEY=1. Bound to a game button it would do
// both, or (Escape, F11, F1, F2) never reach the game. By position: the key input.ini names.
bool key_kept_by_program(int32_t scancode);
// A pressed key: kept when its symbol fires a shortcut (on a remapped layout any key may
// give F11) or its position is kept.
bool key_kept_by_program(const SDL_Keysym& key);
// Binds the control the event presses to the action, replacing the action's other
// bindings on that side; true when a binding was made. A key kept by the program binds
// nothing.
bool bind_from_event(std::string action, bool controller_side, const SDL_Event& event);
void clear_action_bindings(std::string action, bool controller_side);
// Game-button bits of a gamepad code, 0 when unbound.
uint32_t controller_binding(int32_t code);
// The name of a key or mouse button code as the Input tab shows it: "Space", "Left click".
std::string key_text(int32_t code);
// "Backspace, Space": the keys and mouse buttons bound to exactly the action.
std::string key_bindings_text(std::string action);
// "B / Circle": the gamepad buttons bound to exactly the action; a stick for directions.
std::string controller_bindings_text(std::string action);
// What the controls page edits: the bindings of both sides and the options. Copied before
// a change, so that a change input.ini could not keep can be put back.
struct ControlsCopy {
    std::map<int32_t, KeyBinding> key_bindings;
    std::map<int32_t, uint32_t> controller_bindings;
    bool controller_bindings_seeded = false;
    InputOptions options;
};
ControlsCopy copy_controls();
void restore_controls(const ControlsCopy& copy);
// The label on the first open gamepad of the button that gives the action, or "".
std::string button_label(std::string action);
std::string controller_button_text(int32_t code);

}  // namespace tnrx::input
