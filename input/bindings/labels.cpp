/*
 * Makes the texts that name keys and buttons for the user. key_text and controller_button_text
 * turn one code into fixed words and need no lock. The functions that take an action parse it
 * first, then hold the input mutex while they search the binding maps for entries that give
 * exactly that action. button_label goes further and picks the words printed on the type of
 * gamepad that is open.
 */
#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/input_state.h"
#include "input/sdl_compat.h"

namespace tnrx::input {
namespace {

enum class PadClass { kPlayStation, kNintendo, kOther };

// Types not listed, among them Xbox and unknown pads, share the kOther labels. Face buttons do not
// depend on this class: button_label asks for their label by the exact type.
PadClass pad_class(SDL_GameControllerType type) {
    switch (type) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: return PadClass::kPlayStation;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return PadClass::kNintendo;
        default: return PadClass::kOther;
    }
}

struct ClassLabel {
    int32_t code;
    const char* playstation;
    const char* nintendo;
    const char* other;
};

constexpr ClassLabel kClassLabels[] = {
    {kLeftTrigger, "L2", "ZL", "LT"},       {kRightTrigger, "R2", "ZR", "RT"},
    {kButtonBack, "Create", "-", "View"},   {kButtonStart, "Options", "+", "Menu"},
    {kButtonLeftStick, "L3", "LS", "LS"},   {kButtonRightStick, "R3", "RS", "RS"},
    {kButtonLeftShoulder, "L1", "L", "LB"}, {kButtonRightShoulder, "R1", "R", "RB"},
};

// Null for a code outside the table, such as the D-pad, so that the caller can fall back to the
// general text.
const char* class_label(int32_t code, PadClass cls) {
    for (const ClassLabel& row : kClassLabels) {
        if (row.code != code) continue;
        switch (cls) {
            case PadClass::kPlayStation: return row.playstation;
            case PadClass::kNintendo: return row.nintendo;
            default: return row.other;
        }
    }
    return nullptr;
}

// Null means the button has no face label here, and button_label then tries the class table.
const char* face_label_text(ButtonLabel label) {
    switch (label) {
        case ButtonLabel::kA: return "A";
        case ButtonLabel::kB: return "B";
        case ButtonLabel::kX: return "X";
        case ButtonLabel::kY: return "Y";
        case ButtonLabel::kCross: return "Cross";
        case ButtonLabel::kCircle: return "Circle";
        case ButtonLabel::kSquare: return "Square";
        case ButtonLabel::kTriangle: return "Triangle";
        default: return nullptr;
    }
}

const char* mouse_display_name(int32_t code) {
    switch (code) {
        case kMouseLeft: return "Left click";
        case kMouseRight: return "Right click";
        case kMouseMiddle: return "Middle click";
        case kMouseX1: return "Mouse 4";
        case kMouseX2: return "Mouse 5";
        case kWheelUp: return "Wheel up";
        case kWheelDown: return "Wheel down";
        default: return nullptr;
    }
}

void append(std::string& list, const std::string& name) {
    if (!list.empty()) list += ", ";
    list += name;
}

}  // namespace

// Gives wording that fits different pads at once, for use where no particular gamepad is meant.
// Codes without a case get the name used in input.ini, which may be empty.
std::string controller_button_text(int32_t code) {
    switch (code) {
        case kButtonSouth: return "A / Cross";
        case kButtonEast: return "B / Circle";
        case kButtonWest: return "X / Square";
        case kButtonNorth: return "Y / Triangle";
        case kButtonBack: return "Back / Create";
        case kButtonStart: return "Start / Options";
        case kButtonLeftStick: return "L3";
        case kButtonRightStick: return "R3";
        case kButtonLeftShoulder: return "LB / L1";
        case kButtonRightShoulder: return "RB / R1";
        case kButtonDpadUp: return "D-pad up";
        case kButtonDpadDown: return "D-pad down";
        case kButtonDpadLeft: return "D-pad left";
        case kButtonDpadRight: return "D-pad right";
        case kButtonRightPaddle1: return "Paddle 1";
        case kButtonLeftPaddle1: return "Paddle 2";
        case kButtonRightPaddle2: return "Paddle 3";
        case kButtonLeftPaddle2: return "Paddle 4";
        case kButtonTouchpad: return "Touchpad";
        case kLeftTrigger: return "LT / L2";
        case kRightTrigger: return "RT / R2";
        default: return controller_key_name(code);
    }
}

// Unlike the writer's key_name, this shows SDL's name unchanged, so the semicolon key appears as
// ";" and not as scancode_51.
std::string key_text(int32_t code) {
    if (const char* mouse = mouse_display_name(code)) return mouse;
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name != nullptr ? name : "";
}

std::string key_bindings_text(std::string action) {
    KeyBinding parsed;
    if (!parse_binding(action, parsed)) return "";
    // Both sides are compared as normal texts, so "X+A" finds keys bound to "a+x", while a key
    // bound to "a+x" is not listed under "a". With the defaults, "l" gives "Q, Left Ctrl", in the
    // order of the codes.
    const std::string wanted = binding_text(parsed);
    InputLock lock(input_mutex());
    std::string list;
    for (const auto& [code, binding] : input_state().key_bindings) {
        if (binding_text(binding) == wanted) append(list, key_text(code));
    }
    return list;
}

std::string controller_bindings_text(std::string action) {
    KeyBinding parsed;
    if (!parse_binding(action, parsed)) return "";
    // Answered without looking at the map, which holds only button bits and so has no entry for a
    // direction. Axes 0 and 1 belong to the left stick.
    if (parsed.axis >= 0) return parsed.axis <= 1 ? "Left stick" : "Right stick";
    InputLock lock(input_mutex());
    std::string list;
    for (const auto& [code, bits] : input_state().controller_bindings) {
        if (bits == parsed.bits) append(list, controller_button_text(code));
    }
    return list;
}

std::string button_label(std::string action) {
    KeyBinding parsed;
    if (!parse_binding(action, parsed) || parsed.axis >= 0) return "";
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    // Must come before begin() is dereferenced below. With several pads open, the first in the map
    // decides the wording.
    if (s.gamepads.empty()) return "";
    const SDL_GameControllerType type = SDL_GameControllerGetType(s.gamepads.begin()->second.handle);
    // The first code whose bits equal the action's wins, even when more buttons give it.
    for (const auto& [code, bits] : s.controller_bindings) {
        if (bits != parsed.bits) continue;
        // The triggers are codes of this program and not SDL buttons, so they skip the face
        // lookup. On a PS5 pad kLeftTrigger goes straight to the class table and gives "L2".
        if (code != kLeftTrigger && code != kRightTrigger) {
            if (const char* face = face_label_text(gamepad_button_label_for_type(type, code))) return face;
        }
        if (const char* label = class_label(code, pad_class(type))) return label;
        // Last resort for a button with neither a face label nor a class label: D-pad up ends here
        // as "D-pad up".
        return controller_button_text(code);
    }
    return "";
}

}  // namespace tnrx::input
