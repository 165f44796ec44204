/*
 * Keeps a single text entry in the shared input state, from opening through editing to a confirmed
 * or cancelled result. begin_text_entry resets it, set_text_entry_text replaces the text,
 * finish_text_entry decides it and end_text_entry closes it. With a window, starting and stopping
 * text input is requested through a pair of flags; without one, the entry is decided before
 * begin_text_entry returns. A change counter lets a reader comparing snapshots notice edits and
 * decisions.
 */
#include "input/text_entry.h"

#include "input/devices/devices.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "platform/env_vars.h"
#include "platform/text_format.h"

#include <cstdio>
#include <cstdlib>

namespace tnrx::input {
namespace {

// The length counts UTF-16 units and 0 means no limit: "abcdef" with 4 becomes "abcd".
std::u16string cut(std::u16string text, std::size_t max_length) {
    if (max_length != 0 && text.size() > max_length) text.resize(max_length);
    return text;
}

// Gates edits and decisions: the first confirm or cancel stands, and later calls change nothing
// until a new entry begins.
bool undecided(const InputState& s) { return s.text_active && !s.text_confirmed && !s.text_cancelled; }

}  // namespace

void begin_text_entry(const std::u16string& initial, std::size_t max_length) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    s.text_confirmed = false;
    s.text_cancelled = false;
    // Both paths below raise the counter once, so a fresh entry starts at 1.
    s.text_change_counter = 0;
    s.text_active = true;
    s.text_max_length = max_length;
    s.text = cut(initial, max_length);
    // No key or mouse motion of the game stays held while the user types.
    s.held_codes.clear();
    set_relative_mouse(false);
    if (s.window != nullptr) {
        // The two flags are set as opposites, so a stop request still pending from an earlier
        // entry is withdrawn.
        s.start_text_input = true;
        s.stop_text_input = false;
        ++s.text_change_counter;
        return;
    }
    const char* value = tnrx::env::value(tnrx::env::Var::text_input);
    // Without a window this replaces the initial text set above, under the same length limit.
    s.text = cut(utf8_to_utf16(value != nullptr ? value : kDefaultPlayerName), max_length);
    s.text_confirmed = true;
    std::printf("input: text entry -> \"%s\"\n",
                tnrx::platform::escaped_for_report(text_entry_utf8()).c_str());
    ++s.text_change_counter;
}

void end_text_entry() {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    // A second call asks for no second stop. The text and the result flags are left alone, so they
    // can still be read after the entry is closed.
    if (!s.text_active) return;
    s.text_active = false;
    if (s.window != nullptr) {
        s.stop_text_input = true;
        s.start_text_input = false;
    }
}

void set_onscreen_keyboard_shown(bool shown) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    s.osk_shown = shown;
    // build_window_title shows the typing prompt or the normal title depending on osk_shown.
    s.title_dirty = true;
}

void set_text_entry_text(const std::u16string& text) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    if (!undecided(s)) return;
    s.text = cut(text, s.text_max_length);
    ++s.text_change_counter;
    s.title_dirty = true;
}

void finish_text_entry(bool ok) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    if (!undecided(s)) return;
    (ok ? s.text_confirmed : s.text_cancelled) = true;
    ++s.text_change_counter;
    s.title_dirty = true;
}

std::size_t text_entry_max_length() {
    InputLock lock(input_mutex());
    return input_state().text_max_length;
}

TextEntryState text_entry_state() {
    InputLock lock(input_mutex());
    const InputState& s = input_state();
    // Copied under one lock, so the text, the flags and the counter belong to the same moment. The
    // order has to match the fields of TextEntryState.
    return {s.text_active, s.text_confirmed, s.text_cancelled, s.text, s.text_change_counter};
}

// Takes no lock, since begin_text_entry calls it with the mutex already held. U+00E9 becomes C3 A9
// and U+20AC becomes E2 82 AC.
std::string text_entry_utf8() {
    std::string out;
    for (const char16_t unit : input_state().text) {
        const unsigned u = unit;
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string build_window_title() {
    const InputState& s = input_state();
    // The on-screen keyboard being shown hides the prompt, and the normal title is built instead.
    if (s.text_active && !s.osk_shown) {
        std::string title = "Type: " + text_entry_utf8();
        if (s.text_confirmed) {
            title += "  [confirmed]";
        } else if (s.text_cancelled) {
            title += "  [cancelled]";
        } else {
            title += "_   (Enter or A = OK, Esc or B = cancel)";
        }
        return title;
    }
    std::string title = s.base_title;
    if (!s.status_text.empty()) title += "  |  " + s.status_text;
    return title;
}

}  // namespace tnrx::input
