#pragma once
// The host text entry behind the game's software keyboard: begun and ended by the swkbd
// handlers (guest threads), edited by the event handler, the launcher's on-screen
// keyboard and, headless, answered at once from TNRX_TEXT_INPUT. Public functions take
// the input mutex; the two text builders expect the caller to hold it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tnrx::input {

struct TextEntryState {
    bool active = false;
    bool confirmed = false;
    bool cancelled = false;
    std::u16string text;
    uint32_t changes = 0;
};

// Opens a new entry (any state before is reset) with the initial text cut to the maximum
// (0 = unlimited). Headless, the entry is confirmed at once with TNRX_TEXT_INPUT or the
// default name.
void begin_text_entry(const std::u16string& initial, std::size_t max_length);
void end_text_entry();
void set_onscreen_keyboard_shown(bool shown);
// Only while the entry is undecided.
void set_text_entry_text(const std::u16string& text);
void finish_text_entry(bool ok);
std::size_t text_entry_max_length();
TextEntryState text_entry_state();

// Internal (caller holds the input mutex): the text as UTF-8, each unit on its own; the
// window title (typing prompt while an entry is open and the on-screen keyboard hidden).
std::string text_entry_utf8();
std::string build_window_title();

// The name a headless entry takes when TNRX_TEXT_INPUT is not set.
inline constexpr const char* kDefaultPlayerName = "Player";

}  // namespace tnrx::input
