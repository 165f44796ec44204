#pragma once
// The entry of SDL events into the input layer, the window link and the SDL hints.
// Everything here runs on the host main thread, except `is_menu_toggle_button` and
// `utf8_to_utf16`, which touch no state.

#include <SDL.h>

#include <cstdint>
#include <string>

namespace tnrx::input {

// The joystick hints (PS4/PS5 drivers, background events) and positional face buttons.
// Call before SDL's video starts. Takes no lock.
void set_input_hints();
// Stores the window (null allowed) and takes its current title as the base title.
void set_input_window(SDL_Window* window);
// Stores the title's status text; marks the title for rebuilding when it changed.
void set_title_status(const std::string& text);
// Every SDL event passes through here first, before the launcher sees it.
void handle_input_event(const SDL_Event& event);
// Guide, misc1 and touchpad: the launcher's menu toggles, never bound.
bool is_menu_toggle_button(int32_t button);
// UTF-16 of zero-terminated UTF-8 text; control characters and code points above U+FFFF
// are dropped.
std::u16string utf8_to_utf16(const char* text);

}  // namespace tnrx::input
