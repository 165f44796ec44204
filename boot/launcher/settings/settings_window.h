// The launcher's settings window (the settings page with General, Video and Input, the
// mods page with Quests): its frame, working copy and Apply, the tab bodies, the hint bar
// and key glyphs, and the binding capture. Host main thread, inside the launcher's GUI
// frame (the launcher's "launcher" window is the current window).
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boot/launcher/launcher_impl.h"
#include "boot/settings_table.h"
#include "boot/ui/settings_rows.h"

namespace tnrx::boot {

// Draws the window for the current page and tab and carries out what the user did.
void settings_window(Launcher::Impl& l, float display_width, float display_height);
// Pushes `settings` (not the working copy) to the presenter, the game patches' switches
// and the renderer, in that order.
void apply_video_settings(Launcher::Impl& l);
// The usable bounds of the window's display, for the Window size row.
RowContext row_context(const Launcher::Impl& l);

// The row of one setting, as the settings table gives it, editing the working copy e.
// A row whose hint describes the entry shown keeps that text in *live_hint.
void setting_row(ui::RowLayout& layout, Settings& e, SettingKey key, const RowContext& ctx,
                 std::string* live_hint = nullptr);

// Tab bodies, drawn into the rows area with the window's row layout.
void general_tab(Launcher::Impl& l, ui::RowLayout& layout);
void video_tab(Launcher::Impl& l, ui::RowLayout& layout);
void input_tab(Launcher::Impl& l, ui::RowLayout& layout);

struct Hint {
    std::string glyph;
    const char* text;
};
struct HintSituation {
    std::string label_a, label_b, label_plus;  // the controller's labels; empty without one
    bool capture_active = false;
    bool settings_page = false;
    int settings_tab = 0;
    bool unapplied = false;  // the working copy differs from the settings
    bool value_focused = false;
    bool confirm_applies = false;
};
// The hints in the order they are shown.
std::vector<Hint> hint_list(const HintSituation& situation);
// The hints from left to right at (x, centre y); returns their total width.
float button_hints(Launcher::Impl& l, ImDrawList* draw, ImVec2 pos, bool value_focused, bool confirm_applies);
// A key or button symbol with its left edge at pos.x, centred on pos.y; returns its width
// (only measures when draw is false).
float key_glyph(Launcher::Impl& l, ImDrawList* draw, ImVec2 pos, const std::string& text, bool draw_it);

// While a capture runs, every event but a controller added or removed comes here:
// Escape cancels, Delete clears the action's side, any other event may bind.
void capture_event(Launcher::Impl& l, const SDL_Event& e);

}  // namespace tnrx::boot
