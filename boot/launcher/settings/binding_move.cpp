/*
 * Works out what a new binding replaced by comparing a copy of the controls taken before it with
 * the current ones. A control that now presses the wanted button but pressed another one before
 * gives the sentence; the first found wins, and without one the result is empty. The copy must
 * predate the binding, or both sides match and nothing is found.
 */
#include "boot/launcher/settings/binding_move.h"

#include "input/bindings/bindings.h"

namespace tnrx::boot {
namespace {

namespace in = tnrx::input;

// The label the Input tab gives the game button a binding presses; its text when the tab
// has no row for it (a combination input.ini gave).
std::string action_label(const in::KeyBinding& binding) {
    // Each action's name is parsed and written back as text, so both sides are compared in the
    // same form.
    const std::string text = in::binding_text(binding);
    for (const in::BindableAction& action : in::bindable_actions()) {
        in::KeyBinding parsed;
        if (in::parse_binding(action.name, parsed) && in::binding_text(parsed) == text) return action.label;
    }
    return text;
}

std::string moved(const std::string& control, const in::KeyBinding& from, const char* to) {
    return control + " moved from " + action_label(from) + " to " + to;
}

}  // namespace

std::string binding_move_text(const in::ControlsCopy& before, const std::string& action,
                              bool controller_side) {
    in::KeyBinding wanted;
    if (!in::parse_binding(action, wanted)) return {};
    // Stays the action's own text when no row of the tab has that name.
    const char* label = action.c_str();
    for (const in::BindableAction& a : in::bindable_actions())
        if (action == a.name) label = a.label;
    const in::ControlsCopy now = in::copy_controls();
    if (controller_side) {
        for (const auto& [code, bits] : now.controller_bindings) {
            if (bits != wanted.bits) continue;
            const auto was = before.controller_bindings.find(code);
            // A control that had no bits or the same bits lost nothing: 0 to 2 is skipped, 1 to 2
            // is reported.
            if (was == before.controller_bindings.end() || was->second == 0 || was->second == bits) continue;
            in::KeyBinding from;
            from.bits = was->second;
            return moved(in::controller_button_text(code), from, label);
        }
        return {};
    }
    const std::string text = in::binding_text(wanted);
    for (const auto& [code, binding] : now.key_bindings) {
        if (in::binding_text(binding) != text) continue;
        const auto was = before.key_bindings.find(code);
        if (was == before.key_bindings.end()) continue;
        const std::string from = in::binding_text(was->second);
        if (from == text || from == "none") continue;
        return moved(in::key_text(code), was->second, label);
    }
    return {};
}

}  // namespace tnrx::boot
