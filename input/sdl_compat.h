#pragma once
// The gamepad vocabulary of the input layer in SDL3's numbering (the codes that input.ini
// stores) over the SDL2 game-controller API. SDL2's buttons 0-20 carry the same numbers
// as SDL3's; 21-25 (misc2-misc6) exist only in SDL3 and are never reported by SDL2.

#include <SDL.h>

#include <cstdint>
#include <string>

namespace tnrx::input {

// SDL3 SDL_GamepadButton values.
enum GamepadButton : int {
    kButtonSouth = 0,
    kButtonEast = 1,
    kButtonWest = 2,
    kButtonNorth = 3,
    kButtonBack = 4,
    kButtonGuide = 5,
    kButtonStart = 6,
    kButtonLeftStick = 7,
    kButtonRightStick = 8,
    kButtonLeftShoulder = 9,
    kButtonRightShoulder = 10,
    kButtonDpadUp = 11,
    kButtonDpadDown = 12,
    kButtonDpadLeft = 13,
    kButtonDpadRight = 14,
    kButtonMisc1 = 15,
    kButtonRightPaddle1 = 16,
    kButtonLeftPaddle1 = 17,
    kButtonRightPaddle2 = 18,
    kButtonLeftPaddle2 = 19,
    kButtonTouchpad = 20,
    kButtonCount = 26,
};
constexpr int sdl2_button(SDL_GameControllerButton b) { return static_cast<int>(b); }
static_assert(kButtonSouth == sdl2_button(SDL_CONTROLLER_BUTTON_A));
static_assert(kButtonEast == sdl2_button(SDL_CONTROLLER_BUTTON_B));
static_assert(kButtonStart == sdl2_button(SDL_CONTROLLER_BUTTON_START));
static_assert(kButtonMisc1 == sdl2_button(SDL_CONTROLLER_BUTTON_MISC1));
static_assert(kButtonTouchpad == sdl2_button(SDL_CONTROLLER_BUTTON_TOUCHPAD));
static_assert(sdl2_button(SDL_CONTROLLER_BUTTON_MAX) == kButtonTouchpad + 1);

// SDL3 SDL_GamepadButtonLabel values (face buttons).
enum class ButtonLabel { kUnknown, kA, kB, kX, kY, kCross, kCircle, kSquare, kTriangle };

// SDL_GetGamepadStringForButton: SDL3's name of a button ("a", "dpup", "misc2"), or null
// for a code outside 0-25.
const char* gamepad_string_for_button(int button);
// SDL_GetGamepadButtonFromString: the code of a name (ASCII case-insensitive), or -1.
int gamepad_button_from_string(const std::string& name);
// SDL_GetGamepadButtonLabelForType: the face label of a button on a gamepad type (SDL2's
// SDL_GameControllerType), kUnknown for every non-face button.
ButtonLabel gamepad_button_label_for_type(SDL_GameControllerType type, int button);

// SDL_GetGamepadButton for a code in SDL3 numbering (false for codes SDL2 does not have).
bool gamepad_button_down(SDL_GameController* pad, int button);
// SDL_GetGamepadAxis divided by 32767 and clamped to [-1, 1].
float gamepad_axis(SDL_GameController* pad, SDL_GameControllerAxis axis);

// SDL_OpenGamepad by joystick instance id: SDL2 opens by device index, so the index that
// currently holds the id is looked up. Null with SDL's error when none or on failure.
SDL_GameController* open_gamepad_by_id(uint32_t id);

}  // namespace tnrx::input
