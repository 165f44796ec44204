// The launcher's states and pages and the rules that move between them, apart from the
// GUI: what a page toggle does, which sound it plays and whether it saves config.ini;
// when the game may be handed over; which page TNRX_LAUNCHER_OPEN asks for; the left
// stick's strength as two analog keys. Pure functions, host main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "boot/ui/ui_sounds.h"

namespace tnrx::boot {

enum class LauncherState : int32_t { title = 0, playing = 1, overlay = 2 };
enum class LauncherPage : int32_t { none = 0, settings_page = 1, mods_page = 2 };

struct PageState {
    LauncherState state = LauncherState::title;
    LauncherPage page = LauncherPage::none;
    int32_t settings_tab = 0;
    int32_t mods_tab = 0;
    bool keyboard_open = false;
    bool rescan_quests = true;
    bool focus_request = true;
    bool edit_taken = false;
    bool capture_active = false;
    int64_t last_redraw_ns = 0;
};

// What the caller does after a change of state: play the sound, save config.ini, clear
// the GUI's held keys and controller inputs, free the draw snapshot (closing the overlay).
// `opened`: a page was opened or switched to (not closed, not left as it was).
struct PageEffect {
    std::optional<ui::UiSound> sound;
    bool save = false;
    bool clear_gui_keys = false;
    bool drop_snapshot = false;
    bool opened = false;
};

// Open, switch or close page p; nothing while the on-screen keyboard is open.
PageEffect toggle_page(PageState& s, LauncherPage p);
// The launcher closes and the game is played: saves and drops the snapshot.
PageEffect close_overlay(PageState& s);
// In every state but playing, and in playing while the on-screen keyboard is open.
bool captures_input(const PageState& s);
bool ready_to_start(bool has_game, bool job_running, bool game_taken);

struct OpenRequest {
    LauncherPage page;
    int32_t settings_tab;
};
// TNRX_LAUNCHER_OPEN's value (null: unset): "mods..." the mods page, else the settings
// page; a value longer than 4 characters picks the tab ("video" 1, "input" 2, else 0).
std::optional<OpenRequest> launcher_open_request(const char* value);

struct StickStrengths {
    float negative = 0;  // left or up
    float positive = 0;  // right or down
};
// An axis value of the left stick: each side pressed past 0.25, scaled to 0..1.
StickStrengths stick_strengths(int32_t value);

}  // namespace tnrx::boot
