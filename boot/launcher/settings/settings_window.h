// The launcher's settings window (the settings page with General, Video and Input, the
// mods page with Quests): its frame, working copy and Apply, the tab bodies, the hint bar
// and key glyphs, and the binding capture. Host main thread, inside the launcher's GUI
// frame (the launcher's "launcher" window is the current window).
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "boot/launcher/launcher.h"
#include "boot/launcher/mods/quests_page.h"
#include "boot/launcher/settings/held_settings.h"
#include "boot/settings_table.h"
#include "boot/ui/settings_rows.h"
#include "boot/ui/ui_fonts.h"
#include "input/bindings/binding_edits.h"

namespace tnrx::boot {

// The row of one setting, as the settings table gives it, editing the working copy e.
// A row whose hint describes the entry shown keeps that text in *live_hint. A row a
// variable holds (`held`, kept by the caller while the frame shows its description) is
// greyed and shows the value in force.
void setting_row(ui::RowLayout& layout, Settings& e, SettingKey key, const RowContext& ctx,
                 std::string* live_hint = nullptr, const HeldSetting* held = nullptr);
// The usable bounds of the window's display and the window's own size, for the Window
// size row.
RowContext row_context(SDL_Window* window);
// Pushes `settings` (not the working copy) to the presenter, the game patches' switches
// and the renderer, in that order; a setting a variable holds pushes the value in force.
void apply_video_settings(const Settings& settings, tnrx::gfx::Presenter& presenter);

// What the General tab shows and what the user chose in it.
struct GeneralTabView {
    std::string game_text;    // "Tarnhold (v<n>)" or "None"
    std::string data_folder;  // the data folder's text
    bool can_choose = true;   // no game dialog is open
    bool in_overlay = false;  // Quit game is offered over the running game
};
struct GeneralTabChoice {
    bool change_game = false;    // "Change game...": the file dialog
    bool choose_folder = false;  // "Choose a game folder...": the folder dialog
    bool quit = false;           // "Quit now"
};

struct Hint {
    std::string glyph;
    const char* text;
};

// The Input tab's own state: the action and side a running capture binds, and when it
// began. Whether a capture runs is the launcher's (`capture_active`): closing a page ends it.
class InputTab {
public:
    // end_capture stops a capture that timed out, at once, so the rows below show it ended.
    // clock: the steady clock that times the capture.
    void draw(const ui::UiFonts& fonts, float scale, int64_t (*clock)(), bool& capture_active,
              const std::function<void()>& end_capture, ui::RowLayout& layout);
    // While a capture runs, every event but a controller added or removed comes here:
    // Escape cancels, Delete clears the action's side, any other event may bind but a key
    // the program keeps for itself (that key does its own work and the capture waits on).
    // True when the capture is over.
    bool capture_event(const SDL_Event& e);
    // What to toast since the last call, else empty: the line of a failed write of
    // input.ini, a key or button moved from another game button, or the reset done.
    std::string take_toast();
    // What Enter does on the row highlighted in the last draw, for the hint bar; null when
    // no row is.
    const char* enter_does() const { return enter_does_; }

private:
    // Writes input.ini after a change; on a failure the controls are put back as they were
    // `before` it, the failure is kept for take_toast, and false is returned.
    bool save_controls(const tnrx::input::ControlsCopy& before);
    void rebind_row(const ui::UiFonts& fonts, float scale, int64_t (*clock)(), bool& capture_active,
                    ui::RowLayout& layout, float top, const char* action, const char* id, float x_offset,
                    float width, bool controller_side, bool enabled);

    bool capture_controller_ = false;
    std::string capture_action_;
    int64_t capture_started_ns_ = 0;
    std::string toast_;
    const char* enter_does_ = nullptr;
};

// The settings window with the state of its pages: the working copy, the Input tab's
// capture, the internal-resolution row's text, the two-step Quit game and the Quests page.
class SettingsWindow {
public:
    // Draws the window for the current page and tab and carries out what the user did.
    void draw(Launcher::Impl& l, float display_width, float display_height);
    // A binding capture's event (see InputTab); ends the capture when it is over.
    void capture_event(Launcher::Impl& l, const SDL_Event& e);
    // Quit game asks twice again once the game is played.
    void disarm_quit() { quit_armed_ = false; }
    // The window was given this size: the working copy's Window size follows it.
    void follow_window_size(const std::string& size) { edit_settings_.window_size = size; }

private:
    void draw_rows(Launcher::Impl& l, ui::RowLayout& layout, bool settings_page);
    // The footer with the toast or the hints; returns its centre line.
    float draw_footer(Launcher::Impl& l, const ui::RowLayout& layout, ImVec2 p0, ImVec2 p1,
                      bool settings_page, bool changes);
    GeneralTabChoice general_tab(const GeneralTabView& view, ui::RowLayout& layout);
    // True when Dump textures was switched.
    bool video_tab(const RowContext& ctx, bool& dump_textures, ui::RowLayout& layout);

    Settings edit_settings_;
    // The Video rows' holds, as the last frame drew them: the preview panel shows their
    // descriptions after the rows.
    std::array<HeldSetting, static_cast<size_t>(SettingKey::count_)> held_;
    InputTab input_;
    std::string resolution_description_;
    bool quit_armed_ = false;
    QuestsPage quests_;
};

struct HintSituation {
    std::string label_a, label_b, label_plus;  // the controller's labels; empty without one
    bool capture_active = false;
    bool settings_page = false;
    int settings_tab = 0;
    bool unapplied = false;  // the working copy differs from the settings
    bool value_focused = false;
    bool confirm_applies = false;
    // What Enter does on the Input tab's highlighted row ("Rebind", "Reset"); null: "Select".
    const char* enter_does = nullptr;
};
// The hints in the order they are shown.
std::vector<Hint> hint_list(const HintSituation& situation);
// The hints for the situation, with the controller's labels, from left to right at
// (x, centre y); returns their total width. *shown (when given) receives the hints drawn.
float button_hints(ImFont* font_small, float scale, ImDrawList* draw, ImVec2 pos, HintSituation situation,
                   std::vector<Hint>* shown = nullptr);
// A key or button symbol with its left edge at pos.x, centred on pos.y; returns its width
// (only measures when draw is false).
float key_glyph(ImFont* font_small, float scale, ImDrawList* draw, ImVec2 pos, const std::string& text,
                bool draw_it);

}  // namespace tnrx::boot
