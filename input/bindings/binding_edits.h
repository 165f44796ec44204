#pragma once
// What the launcher's controls page needs: the bindable actions, capturing a binding
// from a live event, clearing an action, the texts that list an action's keys and
// buttons, and labels of the user's gamepad. Host main thread; the tables and
// `controller_button_text` take no lock.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::input {

struct BindableAction {
    const char* name;   // the action's binding text: "a", "a+x", "lstick_up"
    const char* label;  // shown by the launcher
    bool is_button;     // false for the stick directions
};

const std::vector<BindableAction>& bindable_actions();
// Binds the control the event presses to the action, replacing the action's other
// bindings on that side; true when a binding was made.
bool bind_from_event(std::string action, bool controller_side, const SDL_Event& event);
void clear_action_bindings(std::string action, bool controller_side);
// Game-button bits of a gamepad code, 0 when unbound.
uint32_t controller_binding(int32_t code);
// "Backspace, Space": the keys and mouse buttons bound to exactly the action.
std::string key_bindings_text(std::string action);
// "B / Circle": the gamepad buttons bound to exactly the action; a stick for directions.
std::string controller_bindings_text(std::string action);
// The label on the first open gamepad of the button that gives the action, or "".
std::string button_label(std::string action);
std::string controller_button_text(int32_t code);

}  // namespace tnrx::input
