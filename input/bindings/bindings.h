#pragma once
// Bindings of keys, mouse buttons and gamepad buttons to game buttons and stick
// directions, their text forms and defaults, and the options the launcher edits.
// Functions marked internal expect the caller to hold the input mutex.

#include "input/input_state.h"

#include <cstdint>
#include <string>

namespace tnrx::input {

struct InputOptions {
    bool nintendo_layout = true;
    float mouse_sensitivity = 0.05f;
    bool invert_y = false;
};

// The binding a text names ("a", "A+X", "lstick_up", "none"; case-insensitive, no white
// space). On false `out` is the empty binding. No lock.
bool parse_binding(std::string text, KeyBinding& out);
// The lower-case text of a binding: "a", "a+x", "lstick_up", "none". No lock.
std::string binding_text(const KeyBinding& binding);

// Internal: the 32 default key bindings over the map (other entries stay).
void set_default_key_bindings();
// Internal: the controller map becomes the 16 defaults of the layout, marked seeded.
void seed_controller_bindings(bool nintendo_layout);

InputOptions input_options();
// A layout change replaces the controller bindings by the new layout's defaults.
void set_input_options(const InputOptions& options);
// Default key and controller bindings; options, deadzone and wheel frames stay.
void reset_bindings();

}  // namespace tnrx::input
