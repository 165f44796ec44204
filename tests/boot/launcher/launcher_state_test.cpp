// The launcher's page rules as tables: toggle sequences from each state with the sound
// and the save each step makes, the hand-over rule, TNRX_LAUNCHER_OPEN, the stick, the
// presses that the GUI sees once a frame, and the title's status text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "boot/launcher/launcher_state.h"
#include "boot/launcher/press_latch.h"
#include "boot/launcher/status_line.h"

namespace {

using tnrx::boot::LauncherPage;
using tnrx::boot::LauncherState;
using tnrx::boot::PageEffect;
using tnrx::boot::PageState;
using tnrx::boot::ui::UiSound;

constexpr auto S = LauncherPage::settings_page;
constexpr auto M = LauncherPage::mods_page;
constexpr auto N = LauncherPage::none;

struct Step {
    LauncherPage press;  // F1: settings, F2: mods
    LauncherState state;
    LauncherPage page;
    std::optional<UiSound> sound;
    bool save;
};

struct Sequence {
    const char* name;
    LauncherState start;
    std::vector<Step> steps;
};

TEST(LauncherPages, ToggleSequencesGiveStatesSoundsAndSaves) {
    const std::vector<Sequence> table = {
        {"F1 F1 during play",
         LauncherState::playing,
         {{S, LauncherState::overlay, S, std::nullopt, false},
          {S, LauncherState::playing, N, std::nullopt, true}}},
        {"F1 F2 F2 during play",
         LauncherState::playing,
         {{S, LauncherState::overlay, S, std::nullopt, false},
          {M, LauncherState::overlay, M, UiSound::switch_page, false},
          {M, LauncherState::playing, N, std::nullopt, true}}},
        {"F1 F1 on the title",
         LauncherState::title,
         {{S, LauncherState::title, S, UiSound::open, false},
          {S, LauncherState::title, N, UiSound::back, true}}},
        {"F2 F1 F1 on the title",
         LauncherState::title,
         {{M, LauncherState::title, M, UiSound::open, false},
          {S, LauncherState::title, S, UiSound::switch_page, false},
          {S, LauncherState::title, N, UiSound::back, true}}},
    };
    for (const Sequence& seq : table) {
        PageState s;
        s.state = seq.start;
        for (size_t i = 0; i < seq.steps.size(); ++i) {
            const Step& step = seq.steps[i];
            s.rescan_quests = false;
            s.focus_request = false;
            s.last_redraw_ns = 99;
            const PageEffect e = tnrx::boot::toggle_page(s, step.press);
            SCOPED_TRACE(std::string(seq.name) + " step " + std::to_string(i));
            EXPECT_EQ(s.state, step.state);
            EXPECT_EQ(s.page, step.page);
            EXPECT_EQ(e.sound, step.sound);
            EXPECT_EQ(e.save, step.save);
            // Opening over the game clears the held keys and asks for a frame at once.
            const bool opened_over_game = step.state == LauncherState::overlay && e.clear_gui_keys;
            if (opened_over_game) {
                EXPECT_EQ(s.last_redraw_ns, 0);
            }
            // Every opening or switch rescans the quests and asks for the focus, and says
            // it opened a page (the page then shows its focus); a close says it did not.
            if (step.page != N) {
                EXPECT_TRUE(s.rescan_quests && s.focus_request);
            }
            EXPECT_EQ(e.opened, step.page != N);
            // Closing over the game drops the snapshot; closing on the title does not.
            EXPECT_EQ(e.drop_snapshot, step.state == LauncherState::playing);
        }
    }
}

TEST(LauncherPages, NothingMovesWhileTheOnScreenKeyboardIsOpen) {
    for (LauncherState start : {LauncherState::title, LauncherState::playing, LauncherState::overlay}) {
        PageState s;
        s.state = start;
        s.keyboard_open = true;
        const PageEffect e = tnrx::boot::toggle_page(s, S);
        EXPECT_EQ(s.state, start);
        EXPECT_EQ(s.page, N);
        EXPECT_FALSE(e.sound || e.save || e.opened);
    }
}

TEST(LauncherPages, ClosingClearsTheEditCopyAndTheCapture) {
    PageState s;
    s.state = LauncherState::title;
    tnrx::boot::toggle_page(s, S);
    s.edit_taken = s.capture_active = true;
    tnrx::boot::toggle_page(s, S);
    EXPECT_FALSE(s.edit_taken || s.capture_active);
    s.state = LauncherState::overlay;
    s.page = M;
    s.edit_taken = s.capture_active = true;
    tnrx::boot::toggle_page(s, M);
    EXPECT_FALSE(s.edit_taken || s.capture_active);
}

TEST(LauncherPages, InputIsCapturedExceptDuringPlayWithoutTheKeyboard) {
    PageState s;
    for (auto [state, keyboard, captured] :
         std::vector<std::tuple<LauncherState, bool, bool>>{{LauncherState::title, false, true},
                                                            {LauncherState::overlay, false, true},
                                                            {LauncherState::playing, false, false},
                                                            {LauncherState::playing, true, true}}) {
        s.state = state;
        s.keyboard_open = keyboard;
        EXPECT_EQ(tnrx::boot::captures_input(s), captured);
    }
}

TEST(LauncherPages, GameIsHandedOverOnlyWithAGameNoJobAndOnce) {
    // A current cache: no job runs, ready at once. A stale cache: a job runs, not ready.
    EXPECT_TRUE(tnrx::boot::ready_to_start(true, false, false));
    EXPECT_FALSE(tnrx::boot::ready_to_start(true, true, false));
    EXPECT_FALSE(tnrx::boot::ready_to_start(true, false, true));
    EXPECT_FALSE(tnrx::boot::ready_to_start(false, false, false));
}

TEST(LauncherPages, LauncherOpenValuesPickPageAndTab) {
    struct Case {
        const char* value;
        LauncherPage page;
        int tab;
    };
    const Case table[] = {
        {"mods", M, 0},
        {"modsvideo", M, 1},
        {"video", S, 1},
        {"settings-input", S, 2},
        {"input-video", S, 1},
        {"1", S, 0},
        {"vid", S, 0},
        {"general", S, 0},
        {"", S, 0},
    };
    for (const Case& c : table) {
        const auto r = tnrx::boot::launcher_open_request(c.value);
        ASSERT_TRUE(r) << c.value;
        EXPECT_EQ(r->page, c.page) << c.value;
        EXPECT_EQ(r->settings_tab, c.tab) << c.value;
    }
    EXPECT_FALSE(tnrx::boot::launcher_open_request(nullptr));
}

TEST(LauncherPages, StickStrengthPastTheDeadZone) {
    struct Case {
        int value;
        float negative, positive;
    };
    const Case table[] = {
        {16384, 0, (16384.0f / 32767 - 0.25f) / 0.75f},
        {8000, 0, 0},
        {-8000, 0, 0},
        {32767, 0, 1},
        {-32768, 1, 0},  // clamped to -1
        {-16384, (16384.0f / 32767 - 0.25f) / 0.75f, 0},
        {0, 0, 0},
    };
    for (const Case& c : table) {
        const auto st = tnrx::boot::stick_strengths(c.value);
        EXPECT_NEAR(st.negative, c.negative, 1e-5) << c.value;
        EXPECT_NEAR(st.positive, c.positive, 1e-5) << c.value;
    }
    EXPECT_NEAR(tnrx::boot::stick_strengths(16384).positive, 0.3334f, 1e-3);
}

// The status names the paths examined once the player named some and none held a game,
// as the terminal's refusal does; a game or an open dialog speaks for itself.
TEST(LauncherStatus, TextSaysWhatWasLookedAt) {
    using Paths = std::vector<std::filesystem::path>;
    struct Case {
        bool has_game, shaders_refused, dialog_open;
        Paths paths;
        const char* text;
        bool earlier_game_kept = false;  // the game taken before runs on after a refused choice
    };
    const Case table[] = {
        {false, false, false, {}, "No game chosen."},
        {false, false, false, {"/home/a/notes"}, "Looked for a game in \"/home/a/notes\""},
        {false, false, false, {"base", "/u/upd ate"}, "Looked for a game in \"base\", \"/u/upd ate\""},
        {false, false, true, {"/home/a/notes"}, "Choose your game..."},
        {true, false, false, {"/g.wua"}, "Game ready."},
        {true, true, false, {"/g.wua"}, "Game not ready."},
        {true, false, false, {"/cut.wua"}, "The earlier game is still the one set up.", true},
    };
    for (const Case& c : table) {
        tnrx::boot::StatusView v;
        v.has_game = c.has_game;
        v.shaders_refused = c.shaders_refused;
        v.dialog_open = c.dialog_open;
        v.earlier_game_kept = c.earlier_game_kept;
        v.game_paths = &c.paths;
        EXPECT_EQ(tnrx::boot::game_status_text(v), c.text);
    }
}

// Events between frames as a string: 'd' down, 'u' up, '|' a frame. The GUI's view of the
// input at each frame as a string of 1 (down) and 0 (up), and which frames show a press.
TEST(PressLatch, EachPressShowsForAtLeastOneFrame) {
    struct Case {
        const char* events;
        const char* shown;
        const char* pressed;
    };
    const Case table[] = {
        {"d|u|", "10", "10"},                           // pressed across a frame: as the events say
        {"du|", "1", "1"},                              // down and up between two frames: one frame down
        {"du||", "10", "10"},                           // and up again in the next
        {"du|du|", "101", "101"},                       // the second tap gets a frame up first
        {"d|||u|", "1110", "1000"},                     // held: down from the first frame on, one press
        {"d|ud|u|", "1010", "1010"},                    // released and pressed again between two frames
        {"dudu|", "1", "1"},                            // two taps between the same frames: one press
        {"||", "00", "00"},          {"u|", "0", "0"},  // a release without a press
    };
    for (const Case& c : table) {
        tnrx::boot::PressLatch<4> latch;
        std::string shown, pressed;
        for (const char* p = c.events; *p; ++p) {
            if (*p == 'd') latch.press(2);
            if (*p == 'u') latch.release(2);
            if (*p != '|') continue;
            shown += latch.next_frame(2) ? '1' : '0';
            pressed += latch.pressed_now(2) ? '1' : '0';
            EXPECT_FALSE(latch.next_frame(1));  // the other inputs stay up
        }
        // The frames that follow the events: the press queued last is shown too.
        while (shown.size() < std::string(c.shown).size()) {
            shown += latch.next_frame(2) ? '1' : '0';
            pressed += latch.pressed_now(2) ? '1' : '0';
        }
        EXPECT_EQ(shown, c.shown) << c.events;
        EXPECT_EQ(pressed, c.pressed) << c.events;
    }
    tnrx::boot::PressLatch<4> latch;
    latch.press(3);
    latch.press(9);  // out of range: ignored
    EXPECT_FALSE(latch.next_frame(9));
    latch.clear();
    EXPECT_FALSE(latch.next_frame(3));
}

}  // namespace
