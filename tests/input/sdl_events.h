/*
 * Builds SDL events by hand, so that tests can pass them straight to the input layer's handler
 * with no window, device or SDL event queue behind them. Each function starts from a fresh event,
 * sets its type, and then fills fields of the union member that goes with that type. The functions
 * share no state and can be called in any order.
 */
#pragma once
// SDL2 events built by hand for the input layer's handler.

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace tnrx::input::test {

inline SDL_Event key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

inline SDL_Event mouse_button(int button, bool down, int x = 10, int y = 20) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event mouse_motion(int x, int y, int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

inline SDL_Event wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    // Both the whole and the precise amount are set, so a handler may read either.
    e.wheel.preciseY = static_cast<float>(y);
    return e;
}

inline SDL_Event text_input(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Text longer than 31 bytes is cut, which can split a UTF-8 character.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

inline SDL_Event pad_button(uint32_t id, int button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = static_cast<SDL_JoystickID>(id);
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

inline SDL_Event touchpad(Uint32 type, uint32_t id, int finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.ctouchpad.which = static_cast<SDL_JoystickID>(id);
    e.ctouchpad.finger = finger;
    e.ctouchpad.x = x;
    e.ctouchpad.y = y;
    return e;
}

inline SDL_Event focus_lost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

}  // namespace tnrx::input::test
