// The Video tab (Display, Picture, Textures: the settings' rows from the settings table,
// and Dump textures), apply_video_settings and the display's usable bounds for the rows.
#include <SDL.h>

#include <cstdio>
#include <optional>
#include <string>

#include "boot/launcher/settings/effect_switches.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "gfx/gx2/gx2.h"
#include "gfx/gx2/gx2_setup_parse.h"
#include "platform/env_vars.h"

namespace tnrx::boot {
namespace {

const std::string kDumpTexturesHint =
    "Saves every texture the game shows as a DDS file in the texture_dump folder, named so that a copy in "
    "texture_replacements replaces it - the way to make a texture pack. Starts at once; off again next "
    "start.";

}  // namespace

RowContext row_context(SDL_Window* window) {
    RowContext ctx;
    SDL_Rect r{};
    if (window) {
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0) {
            ctx.usable_width = r.w;
            ctx.usable_height = r.h;
        }
    }
    return ctx;
}

std::string fixed_window_size() {
    // Only a TNRX_WINDOW that is a size holds the row; one that does not parse is told at
    // start and leaves the setting in charge.
    const char* env = tnrx::env::value(tnrx::env::Var::window);
    const auto size = env ? parse_window_size(env) : std::nullopt;
    if (!size) return {};
    return std::to_string(size->width) + "x" + std::to_string(size->height);
}

namespace {

std::optional<std::string>& user_frame_rate() {
    static std::optional<std::string> text;
    return text;
}

}  // namespace

void set_user_frame_rate(const char* text) {
    if (text) user_frame_rate() = text;
    else user_frame_rate().reset();
}

std::string fixed_frame_rate() {
    const std::optional<std::string>& text = user_frame_rate();
    if (!text) return {};
    // Read as the frame pacing reads it: the game's own swap interval, no limit, or a rate.
    const double rate = tnrx::gfx::parse_frame_pacing(text->c_str());
    if (rate == 0) return "Game's own";
    if (rate < 0) return "Unlimited";
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", rate);
    return shown;
}

void apply_video_settings(const Settings& st, tnrx::gfx::Presenter& p) {
    const LiveSettings live = live_settings(st);
    p.set_fullscreen_mode(live.fullscreen_mode);
    p.set_sharp_scaling(live.sharp_scaling);
    if (live.windowed) {
        // TNRX_WINDOW wins over the setting for the whole run, so applying another setting
        // keeps the window at the size it opened with.
        const std::string fixed = fixed_window_size();
        if (const auto size = parse_window_size(fixed.empty() ? live.window_size : fixed))
            p.set_window_size(size->width, size->height);
    }
    send_effect_toggles(live.bloom, live.game_depth_of_field);
    tnrx::gfx::gx2_set_effects({.ulv_look = live.ulv_look,
                                .ambient_occlusion = live.ambient_occlusion,
                                .depth_of_field = live.enhanced_depth_of_field,
                                .vignette = live.vignette,
                                .global_illumination = live.global_illumination});
    tnrx::gfx::gx2_set_texture_packs(live.texture_packs);
}

bool SettingsWindow::video_tab(const RowContext& display, bool& dump_textures, ui::RowLayout& L) {
    RowContext ctx = display;
    ctx.window_fixed = fixed_window_size();
    ctx.frame_rate_fixed = fixed_frame_rate();
    const auto row = [&](SettingKey key) {
        setting_row(L, edit_settings_, key, ctx, &resolution_description_);
    };

    ui::section_begin(L, "Display");
    row(SettingKey::display_mode);
    row(SettingKey::window_size);
    row(SettingKey::render_scale);
    row(SettingKey::scaling);
    row(SettingKey::fps_limit);
    row(SettingKey::vsync);
    ui::section_end(L);

    ui::section_begin(L, "Picture");
    row(SettingKey::look);
    row(SettingKey::bloom);
    row(SettingKey::depth_of_field);
    row(SettingKey::ambient_occlusion);
    row(SettingKey::global_illumination);
    row(SettingKey::vignette);
    ui::section_end(L);

    ui::section_begin(L, "Textures");
    row(SettingKey::texture_packs);
    const bool dump_switched = ui::toggle_row(L, "Dump textures", &dump_textures, &kDumpTexturesHint);
    ui::section_end(L);
    return dump_switched;
}

}  // namespace tnrx::boot
