// What a binding just made on the Input tab took from another game button: the control
// pressed one button and now presses another, which the tab says in a toast. Host main
// thread, after the binding (it reads the input layer's bindings).
#pragma once

#include <string>

#include "input/bindings/binding_edits.h"

namespace tnrx::boot {

// "F moved from A to Y" when the control bound to `action` on that side pressed another
// game button in `before`; empty when it pressed none or the same one.
std::string binding_move_text(const tnrx::input::ControlsCopy& before, const std::string& action,
                              bool controller_side);

}  // namespace tnrx::boot
