// The host text entry: cutting to the maximum, decisions that stick, the headless answer
// from TNRX_TEXT_INPUT, UTF-8 of the text and the window title it builds.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/text_entry.h"

namespace tnrx::input {
namespace {

// begin_text_entry only stores the window; no SDL window call is made with it here.
int fake_window_storage;
// An entry begun with a null window is answered at once as headless, so this pointer has to be
// non-null to reach the windowed path.
SDL_Window* const kFakeWindow = reinterpret_cast<SDL_Window*>(&fake_window_storage);

void set_window(SDL_Window* window) {
    InputLock lock(input_mutex());
    input_state().window = window;
}

// Takes the lock around the call because the title is built from the shared input state.
std::string title() {
    InputLock lock(input_mutex());
    return build_window_title();
}

void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    handle_input_event(e);
}

void key(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    handle_input_event(e);
}

TEST(TextEntry, WindowedEntryIsCutAndCountsEveryChange) {
    set_window(kFakeWindow);
    {
        InputLock lock(input_mutex());
        // Input held before the entry begins; begin_text_entry has to drop it, or the keys would
        // stay held while the user types.
        input_state().held_codes = {4, kMouseLeft};
        input_state().mouse_dx = 3;
    }
    begin_text_entry(u"abcdefgh", 5);
    TextEntryState st = text_entry_state();
    EXPECT_TRUE(st.active);
    EXPECT_FALSE(st.confirmed);
    EXPECT_EQ(st.text, u"abcde");
    EXPECT_EQ(st.changes, 1u);
    {
        InputLock lock(input_mutex());
        EXPECT_TRUE(input_state().start_text_input);
        EXPECT_TRUE(input_state().held_codes.empty());
        EXPECT_EQ(input_state().mouse_dx, 0.0f);
    }
    // The text is already at its maximum of 5, so nothing is added, yet the change is counted. The
    // count runs: begin 1, typing 2, setting the text 3, cancelling 4.
    type("xy");
    st = text_entry_state();
    EXPECT_EQ(st.text, u"abcde");
    EXPECT_EQ(st.changes, 2u);
    set_text_entry_text(u"0123456789");
    EXPECT_EQ(text_entry_state().text, u"01234");
    EXPECT_EQ(text_entry_max_length(), 5u);
    finish_text_entry(false);
    st = text_entry_state();
    EXPECT_TRUE(st.cancelled);
    EXPECT_EQ(st.changes, 4u);
    // Decided: nothing changes it any more.
    finish_text_entry(true);
    set_text_entry_text(u"zz");
    type("q");
    st = text_entry_state();
    EXPECT_FALSE(st.confirmed);
    EXPECT_EQ(st.text, u"01234");
    EXPECT_EQ(st.changes, 4u);
    EXPECT_EQ(title(), "Type: 01234  [cancelled]");
    // Ending clears active but keeps the text and the decision, so the result can still be read
    // afterwards.
    end_text_entry();
    st = text_entry_state();
    EXPECT_FALSE(st.active);
    EXPECT_TRUE(st.cancelled);
    EXPECT_EQ(st.text, u"01234");
    {
        InputLock lock(input_mutex());
        // The two flags are requests, and ending the entry takes back the start request that was
        // still waiting.
        EXPECT_TRUE(input_state().stop_text_input);
        EXPECT_FALSE(input_state().start_text_input);
    }
    set_window(nullptr);
}

TEST(TextEntry, UnlimitedEntryAndEnterOnAnEmptyText) {
    set_window(kFakeWindow);
    const std::u16string long_text(5000, u'w');
    // A maximum of 0 means no limit.
    begin_text_entry(long_text, 0);
    EXPECT_EQ(text_entry_state().text.size(), 5000u);
    set_text_entry_text(u"");
    key(SDL_SCANCODE_RETURN);
    const TextEntryState st = text_entry_state();
    EXPECT_TRUE(st.confirmed);
    EXPECT_TRUE(st.text.empty());
    // A new entry resets everything.
    begin_text_entry(u"n", 0);
    EXPECT_FALSE(text_entry_state().confirmed);
    EXPECT_EQ(text_entry_state().changes, 1u);
    end_text_entry();
    set_window(nullptr);
}

TEST(TextEntry, HeadlessEntryIsAnsweredAtOnce) {
    set_window(nullptr);
    struct Case {
        const char* value;  // null: unset
        size_t max;
        const char* line;
        std::u16string text;
    };
    const Case cases[] = {
        {"Zed", 2, "input: text entry -> \"Ze\"\n", u"Ze"},
        {"", 0, "input: text entry -> \"\"\n", u""},
        {nullptr, 0, "input: text entry -> \"Player\"\n", u"Player"},
        {"caf\xC3\xA9\x01\xF0\x9F\x98\x80!", 0, "input: text entry -> \"caf\xC3\xA9!\"\n", u"caf\u00E9!"},
    };
    for (const Case& c : cases) {
        if (c.value) {
            setenv("TNRX_TEXT_INPUT", c.value, 1);
        } else {
            unsetenv("TNRX_TEXT_INPUT");
        }
        testing::internal::CaptureStdout();
        begin_text_entry(u"ignored", c.max);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        const TextEntryState st = text_entry_state();
        EXPECT_TRUE(st.confirmed);
        EXPECT_EQ(st.text, c.text);
        // Beginning and confirming count as one change here, because the entry is decided inside
        // begin_text_entry.
        EXPECT_EQ(st.changes, 1u);
        InputLock lock(input_mutex());
        EXPECT_FALSE(input_state().start_text_input);
    }
    end_text_entry();
}

TEST(TextEntry, WindowTitle) {
    set_window(kFakeWindow);
    {
        InputLock lock(input_mutex());
        input_state().base_title = "Vanteo";
        input_state().status_text = "60 FPS";
    }
    EXPECT_EQ(title(), "Vanteo  |  60 FPS");
    begin_text_entry(u"", 0);
    type("abc");
    EXPECT_EQ(title(), "Type: abc_   (Enter or A = OK, Esc or B = cancel)");
    // While the on-screen keyboard is shown the title goes back to normal, although the entry is
    // still active; hiding the keyboard lets the entry have it again.
    set_onscreen_keyboard_shown(true);
    EXPECT_EQ(title(), "Vanteo  |  60 FPS");
    set_onscreen_keyboard_shown(false);
    // U+00E9 takes two bytes in UTF-8 (C3 A9) and U+20AC three (E2 82 AC), so the title covers
    // both lengths.
    set_text_entry_text(u"\u00E9\u20AC");
    key(SDL_SCANCODE_KP_ENTER);
    EXPECT_EQ(title(), "Type: \xC3\xA9\xE2\x82\xAC  [confirmed]");
    end_text_entry();
    {
        InputLock lock(input_mutex());
        input_state().status_text.clear();
    }
    // With no status text the separator goes as well.
    EXPECT_EQ(title(), "Vanteo");
    set_window(nullptr);
}

}  // namespace
}  // namespace tnrx::input
