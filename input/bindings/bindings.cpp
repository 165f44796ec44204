/*
 * Converts binding texts to KeyBinding values and back, and fills the key and controller maps of
 * the shared input state with their defaults. The default keys are kept as texts and go through
 * parse_binding, the same path a line of input.ini takes. set_input_options and reset_bindings
 * take the input mutex and then call the two functions that fill the maps; those do not lock, so
 * the loader can also call them while it holds the mutex.
 */
#include "input/bindings/bindings.h"

#include "input/sdl_compat.h"

#include <cctype>
#include <utility>

namespace tnrx::input {
namespace {

struct DefaultKey {
    int32_t code;
    const char* binding;
};

// The codes end up as map keys, so a second row with the same code would replace the first.
// Several codes may share one action: Return, F and the right mouse button all give "a". Each text
// must be one that parse_binding accepts, since a refused one would leave its key bound to
// nothing.
constexpr DefaultKey kDefaultKeys[] = {
    {SDL_SCANCODE_W, "lstick_up"},
    {SDL_SCANCODE_S, "lstick_down"},
    {SDL_SCANCODE_A, "lstick_left"},
    {SDL_SCANCODE_D, "lstick_right"},
    {SDL_SCANCODE_O, "rstick_up"},
    {SDL_SCANCODE_L, "rstick_down"},
    {SDL_SCANCODE_K, "rstick_left"},
    {SDL_SCANCODE_SEMICOLON, "rstick_right"},
    {SDL_SCANCODE_UP, "up"},
    {SDL_SCANCODE_DOWN, "down"},
    {SDL_SCANCODE_LEFT, "left"},
    {SDL_SCANCODE_RIGHT, "right"},
    {SDL_SCANCODE_RETURN, "a"},
    {SDL_SCANCODE_BACKSPACE, "b"},
    {SDL_SCANCODE_SPACE, "b"},
    {SDL_SCANCODE_F, "a"},
    {SDL_SCANCODE_E, "y"},
    {SDL_SCANCODE_LSHIFT, "r"},
    {SDL_SCANCODE_Q, "l"},
    {SDL_SCANCODE_LCTRL, "l"},
    {SDL_SCANCODE_Z, "zl"},
    {SDL_SCANCODE_C, "zr"},
    {SDL_SCANCODE_TAB, "plus"},
    {SDL_SCANCODE_M, "minus"},
    {SDL_SCANCODE_V, "lstick"},
    {kMouseLeft, "x"},
    {kMouseRight, "a"},
    {kMouseMiddle, "rstick"},
    {kMouseX1, "a+x"},
    {kMouseX2, "r"},
    {kWheelUp, "left"},
    {kWheelDown, "right"},
};

// The controller defaults after the four face buttons, the same in both layouts.
constexpr std::pair<int32_t, uint32_t> kDefaultControllerRest[] = {
    {kButtonLeftShoulder, 0x0020}, {kButtonRightShoulder, 0x0010}, {kLeftTrigger, 0x0080},
    {kRightTrigger, 0x0040},       {kButtonStart, 0x0004},         {kButtonBack, 0x0008},
    {kButtonLeftStick, 0x40000},   {kButtonRightStick, 0x20000},   {kButtonDpadUp, 0x0200},
    {kButtonDpadDown, 0x0100},     {kButtonDpadLeft, 0x0800},      {kButtonDpadRight, 0x0400},
};

// The cast to unsigned char is needed because std::toupper is undefined for negative char values,
// which bytes above 127 can be.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool parse_binding(std::string text, KeyBinding& out) {
    // Reset first, so that each return of false leaves the empty binding, whatever the caller
    // passed in.
    out = KeyBinding{};
    text = upper(std::move(text));
    if (text == "NONE") return true;
    const auto& buttons = game_button_names();
    if (auto it = buttons.find(text); it != buttons.end()) {
        out.bits = it->second;
        return true;
    }
    if (text.find('+') != std::string::npos) {
        // Bits are gathered in a local and stored only once each part is known. "a+x" gives "A"
        // from position 0, then "X" from position 2 to the end, and the two bits are joined. "a+"
        // leaves start equal to the length, where substr yields an empty part and the text is
        // refused. A stick direction in a sum is refused too, since only button names are
        // searched.
        uint32_t bits = 0;
        size_t start = 0;
        while (true) {
            const size_t plus = text.find('+', start);
            const std::string part = text.substr(start, plus == std::string::npos ? plus : plus - start);
            auto it = buttons.find(part);
            if (it == buttons.end()) return false;  // also an empty part
            bits |= it->second;
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        out.bits = bits;
        return true;
    }
    const auto& sticks = stick_direction_names();
    if (auto it = sticks.find(text); it != sticks.end()) {
        out.axis = it->second.axis;
        out.value = it->second.value;
        return true;
    }
    return false;
}

// An axis wins over bits. Button names are joined in the order of the name table, so "x+a" and
// "a+x" come back as one text, which key_bindings_text relies on. Bits without a name are left
// out.
std::string binding_text(const KeyBinding& binding) {
    std::string text = "none";
    if (binding.axis >= 0) {
        for (const auto& [name, dir] : stick_direction_names()) {
            // Exact comparison of the value works because parse_binding copies it from this same
            // table.
            if (dir.axis == binding.axis && dir.value == binding.value) {
                text = name;
                break;
            }
        }
    } else if (binding.bits != 0) {
        std::string joined;
        for (const auto& [name, bit] : game_button_names()) {
            if ((binding.bits & bit) == 0) continue;
            if (!joined.empty()) joined += '+';
            joined += name;
        }
        if (!joined.empty()) text = joined;
    }
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void set_default_key_bindings() {
    auto& map = input_state().key_bindings;
    for (const DefaultKey& row : kDefaultKeys) {
        KeyBinding b;
        parse_binding(row.binding, b);
        map[row.code] = b;
    }
}

void seed_controller_bindings(bool nintendo_layout) {
    InputState& s = input_state();
    s.controller_bindings.clear();
    if (nintendo_layout) {
        s.controller_bindings[kButtonSouth] = 0x4000;
        s.controller_bindings[kButtonEast] = 0x8000;
        s.controller_bindings[kButtonWest] = 0x1000;
        s.controller_bindings[kButtonNorth] = 0x2000;
    } else {
        s.controller_bindings[kButtonSouth] = 0x8000;
        s.controller_bindings[kButtonEast] = 0x4000;
        s.controller_bindings[kButtonWest] = 0x2000;
        s.controller_bindings[kButtonNorth] = 0x1000;
    }
    for (const auto& [code, bits] : kDefaultControllerRest) s.controller_bindings[code] = bits;
    // Tells the loader not to seed again after reading the file, which would undo the file's
    // controller lines.
    s.controller_bindings_seeded = true;
}

InputOptions input_options() {
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    return {s.nintendo_layout, s.mouse_sensitivity, s.invert_y};
}

void set_input_options(const InputOptions& options) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // Compared before the new layout is stored. With an unchanged layout the user's own controller
    // bindings survive a change of the other options.
    const bool layout_changed = s.nintendo_layout != options.nintendo_layout;
    s.nintendo_layout = options.nintendo_layout;
    s.mouse_sensitivity = options.mouse_sensitivity;
    s.invert_y = options.invert_y;
    if (layout_changed) seed_controller_bindings(s.nintendo_layout);
}

void reset_bindings() {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // set_default_key_bindings only writes over its own codes, so without this clear a key the
    // user added would stay bound.
    s.key_bindings.clear();
    set_default_key_bindings();
    seed_controller_bindings(s.nintendo_layout);
}

}  // namespace tnrx::input
