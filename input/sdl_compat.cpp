/*
 * Translates between button codes, button names and the labels on a pad's face, and reads a pad's
 * state through SDL2. Names and codes are tied by position in one table, so the two lookups are
 * inverses of each other. Labels come from one of three face layouts, picked by controller type.
 * No state is kept here; an opened pad is the caller's to close.
 */
#include "input/sdl_compat.h"

#include <algorithm>
#include <array>
#include <strings.h>

namespace tnrx::input {
namespace {

// The index is the button code, so the order is fixed and a new name goes at its code's position.
// A kButtonCount larger than the list would leave null entries, which strcasecmp below can't take.
constexpr std::array<const char*, kButtonCount> kButtonNames = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "misc1",
    "paddle1",
    "paddle2",
    "paddle3",
    "paddle4",
    "touchpad",
    "misc2",
    "misc3",
    "misc4",
    "misc5",
    "misc6",
};

enum class FaceStyle { kAbxy, kBayx, kSony };

FaceStyle face_style(SDL_GameControllerType type) {
    switch (type) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: return FaceStyle::kSony;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return FaceStyle::kBayx;
        default: return FaceStyle::kAbxy;
    }
}

}  // namespace

const char* gamepad_string_for_button(int button) {
    if (button < 0 || button >= kButtonCount) return nullptr;
    return kButtonNames[static_cast<size_t>(button)];
}

int gamepad_button_from_string(const std::string& name) {
    for (size_t i = 0; i < kButtonNames.size(); ++i) {
        if (::strcasecmp(kButtonNames[i], name.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

ButtonLabel gamepad_button_label_for_type(SDL_GameControllerType type, int button) {
    using L = ButtonLabel;
    // Rows: south, east, west, north.
    static constexpr L kAbxy[4] = {L::kA, L::kB, L::kX, L::kY};
    // South and east trade labels here, as do west and north: button 0 gives kB, button 3 gives
    // kX.
    static constexpr L kBayx[4] = {L::kB, L::kA, L::kY, L::kX};
    static constexpr L kSony[4] = {L::kCross, L::kCircle, L::kSquare, L::kTriangle};
    // The tables hold four entries, so this check has to come before the indexing.
    if (button < kButtonSouth || button > kButtonNorth) return L::kUnknown;
    switch (face_style(type)) {
        case FaceStyle::kBayx: return kBayx[button];
        case FaceStyle::kSony: return kSony[button];
        default: return kAbxy[button];
    }
}

bool gamepad_button_down(SDL_GameController* pad, int button) {
    // Codes 21 to 25 have names but lie past SDL2's range, so they read as not pressed without a
    // call to SDL.
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0;
}

float gamepad_axis(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    // The raw axis runs from -32768 to 32767, so full negative gives about -1.00003 before the
    // clamp.
    const float v = static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

SDL_GameController* open_gamepad_by_id(uint32_t id) {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        // The instance id stays with a connected pad while device indexes can shift, so the index
        // is searched for on each call.
        if (static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(i)) == id) {
            return SDL_GameControllerOpen(i);
        }
    }
    // A search without a match makes no failing SDL call, so the error text is set by hand.
    SDL_SetError("no joystick with instance id %u", static_cast<unsigned>(id));
    return nullptr;
}

}  // namespace tnrx::input
