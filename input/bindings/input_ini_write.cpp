/*
 * Writes the shared input state out as the text of input.ini, in the form that the reader takes
 * back. controls_text builds the whole text in memory, and write_controls_file passes it to
 * write_file under the input mutex, at the path the loader stored earlier.
 */
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/sdl_compat.h"
#include "platform/file_write.h"

#include <cstdio>
#include <locale>
#include <sstream>

namespace tnrx::input {
namespace {

// The names must match the reader's own table. Null sends key_name on to SDL's names.
const char* mouse_key_name(int32_t code) {
    switch (code) {
        case kMouseLeft: return "mouse_left";
        case kMouseRight: return "mouse_right";
        case kMouseMiddle: return "mouse_middle";
        case kMouseX1: return "mouse_x1";
        case kMouseX2: return "mouse_x2";
        case kWheelUp: return "wheel_up";
        case kWheelDown: return "wheel_down";
        default: return nullptr;
    }
}

// A name the reader could not read back (a comment or '=' inside it, a '[' that would
// open a section, or no name at all) is written as scancode_N.
std::string key_name(int32_t code) {
    if (const char* mouse = mouse_key_name(code)) return mouse;
    const char* sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    const std::string name = sdl != nullptr ? sdl : "";
    // SDL names the semicolon key ";", which the reader would cut off as a comment, so its default
    // line becomes "scancode_51 = rstick_right".
    if (name.empty() || name[0] == '[' || name.find_first_of(";#=") != std::string::npos) {
        return "scancode_" + std::to_string(code);
    }
    return name;
}

std::string controls_text(const InputState& s) {
    std::ostringstream out;
    // Keeps the decimal point a dot, whatever the global C++ locale.
    out.imbue(std::locale::classic());
    out << "# Vanteo controls, written by the launcher (Settings > Input). See docs/input.md.\n";
    out << "[gamepad]\n";
    out << "layout = " << (s.nintendo_layout ? "nintendo" : "xbox") << "\n";
    out << "deadzone = " << s.deadzone << "\n\n";
    out << "[mouse]\n";
    out << "sensitivity = " << s.mouse_sensitivity << "\n";
    out << "invert_y = " << (s.invert_y ? 1 : 0) << "\n";
    out << "wheel_frames = " << s.wheel_frames << "\n\n";
    // The loader puts the defaults in before it reads; without this line, keys the user unbound
    // would return.
    out << "[bindings]\nclear = 1\n";
    for (const auto& [code, binding] : s.key_bindings) {
        out << key_name(code) << " = " << binding_text(binding) << "\n";
    }
    // Also marks the map as seeded, so an empty list stays empty on loading.
    out << "\n[controller]\nclear = 1\n";
    for (const auto& [code, bits] : s.controller_bindings) {
        out << controller_key_name(code) << " = " << binding_text(KeyBinding{bits, -1, 0.0f}) << "\n";
    }
    return out.str();
}

}  // namespace

std::string controller_key_name(int32_t code) {
    if (code == kRightTrigger) return "righttrigger";
    if (code == kLeftTrigger) return "lefttrigger";
    const char* name = gamepad_string_for_button(code);
    return name != nullptr ? name : "";
}

bool write_controls_file(tnrx::platform::WriteError* failure) {
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    // Cleared before the path check, so false with an empty failure means the loader has not run.
    if (failure) *failure = {};
    if (s.config_path.empty()) return false;
    return tnrx::platform::hand_on(tnrx::platform::write_file(s.config_path, controls_text(s)), failure);
}

bool write_controls_file(int* error) {
    tnrx::platform::WriteError failure;
    // The pointer type selects the WriteError overload, so this is no recursion.
    const bool ok = write_controls_file(&failure);
    if (error) *error = failure.error;
    return ok;
}

std::filesystem::path controls_file_path() {
    InputLock lock(input_mutex());
    return input_state().config_path;
}

}  // namespace tnrx::input
