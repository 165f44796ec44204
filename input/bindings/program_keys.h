#pragma once
// The keys the program acts on itself wherever its window has the focus, in one table for
// the shortcuts and for the bindings. A shortcut goes by the key's symbol (what the
// keyboard layout makes of the key); a binding keeps out a key by its symbol (it would
// fire the shortcut as well) and by its position (input.ini names keys by position, and
// the game's input drops Escape and F11 there). Header only: the presenter shares it.

#include <SDL.h>

#include <cstdint>

namespace tnrx::input {

enum class ProgramKey { none, cancel, settings_page, mods_page, gamepad_view, frame_dump, fullscreen };

struct ProgramKeyEntry {
    ProgramKey key;
    SDL_Keycode symbol;
    SDL_Scancode position;
};

inline constexpr ProgramKeyEntry kProgramKeys[] = {
    {ProgramKey::cancel, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {ProgramKey::settings_page, SDLK_F1, SDL_SCANCODE_F1},
    {ProgramKey::mods_page, SDLK_F2, SDL_SCANCODE_F2},
    {ProgramKey::gamepad_view, SDLK_F3, SDL_SCANCODE_F3},
    {ProgramKey::frame_dump, SDLK_F9, SDL_SCANCODE_F9},
    {ProgramKey::fullscreen, SDLK_F11, SDL_SCANCODE_F11},
};

// The program's key that a key symbol fires; F9 is the frame dump's only with
// TNRX_DUMP_KEY=1, which the caller checks.
constexpr ProgramKey program_key(SDL_Keycode symbol) {
    for (const ProgramKeyEntry& k : kProgramKeys)
        if (k.symbol == symbol) return k.key;
    return ProgramKey::none;
}

// The same for the key at a position (a scancode).
constexpr ProgramKey program_key_at(int32_t scancode) {
    for (const ProgramKeyEntry& k : kProgramKeys)
        if (k.position == scancode) return k.key;
    return ProgramKey::none;
}

}  // namespace tnrx::input
