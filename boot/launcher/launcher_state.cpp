/*
 * Moves a PageState between title, playing and overlay, and returns in a PageEffect what the
 * caller still has to carry out: sound, save, clearing input, dropping the snapshot. toggle_page
 * wraps switch_page, which goes through close_overlay when the overlay's open page is toggled
 * again. The remaining functions turn plain values into decisions and keep no state.
 */
#include "boot/launcher/launcher_state.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tnrx::boot {

PageEffect close_overlay(PageState& s) {
    s.state = LauncherState::playing;
    s.page = LauncherPage::none;
    s.edit_taken = false;
    PageEffect e;
    // A capture ends as Escape ends it: the GUI never saw the release of what started it.
    e.clear_gui_keys = s.capture_active;
    // Reset after clear_gui_keys has taken its value from it; the other way round the held keys
    // would stay.
    s.capture_active = false;
    e.save = true;
    e.drop_snapshot = true;
    return e;
}

namespace {

PageEffect switch_page(PageState& s, LauncherPage p) {
    PageEffect e;
    switch (s.state) {
        case LauncherState::playing:
            e.clear_gui_keys = true;
            s.state = LauncherState::overlay;
            s.page = p;
            s.rescan_quests = true;
            s.focus_request = true;
            s.last_redraw_ns = 0;
            e.opened = true;
            return e;
        case LauncherState::overlay:
            if (s.page == p) return close_overlay(s);
            s.page = p;
            s.rescan_quests = true;
            s.focus_request = true;
            e.sound = ui::UiSound::switch_page;
            e.opened = true;
            return e;
        case LauncherState::title:
            // Closing a page on the title keeps the state and the draw snapshot, unlike
            // close_overlay.
            if (s.page == p) {
                e.sound = ui::UiSound::back;
                e.save = true;
                s.edit_taken = false;
                s.capture_active = false;
                s.page = LauncherPage::none;
                s.focus_request = true;
                return e;
            }
            // Chosen before s.page is overwritten: from no page it is an opening, from another
            // page a switch.
            e.sound = s.page != LauncherPage::none ? ui::UiSound::switch_page : ui::UiSound::open;
            s.page = p;
            s.rescan_quests = true;
            s.focus_request = true;
            e.opened = true;
            return e;
    }
    return e;
}

}  // namespace

PageEffect toggle_page(PageState& s, LauncherPage p) {
    if (s.keyboard_open) return {};
    const LauncherPage before = s.page;
    // Both are read before switch_page, which may change the page and clear the capture itself.
    const bool capturing = s.capture_active;
    PageEffect e = switch_page(s, p);
    // A capture is timed and drawn by the Input tab only: on any other page it would
    // bind the next click or key meant for that page.
    if (capturing && s.page != before) {
        s.capture_active = false;
        e.clear_gui_keys = true;
    }
    return e;
}

bool captures_input(const PageState& s) { return s.state != LauncherState::playing || s.keyboard_open; }

bool ready_to_start(bool has_game, bool job_running, bool game_taken) {
    return has_game && !job_running && !game_taken;
}

std::optional<OpenRequest> launcher_open_request(const char* value) {
    if (!value) return std::nullopt;
    const std::string_view v(value);
    OpenRequest r{v.starts_with("mods") ? LauncherPage::mods_page : LauncherPage::settings_page, 0};
    // Page and tab are judged apart: "video" gives the settings page on tab 1, "mods-input" the
    // mods page with settings_tab 2.
    if (v.size() > 4) {
        if (v.find("video") != std::string_view::npos) r.settings_tab = 1;
        else if (v.find("input") != std::string_view::npos) r.settings_tab = 2;
    }
    return r;
}

StickStrengths stick_strengths(int32_t value) {
    // -32768 / 32767 lies just below -1, so the clamp keeps the strength within 1.
    const float v = std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
    StickStrengths s;
    // Strength starts at 0 on the threshold instead of jumping: v = 0.5 gives (0.5 - 0.25) / 0.75,
    // about 0.33.
    if (v < -0.25f) s.negative = (-0.25f - v) / 0.75f;
    if (v > 0.25f) s.positive = (v - 0.25f) / 0.75f;
    return s;
}

}  // namespace tnrx::boot
