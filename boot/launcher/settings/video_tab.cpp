// The Video tab (Display, Picture, Textures: the settings' rows from the settings table,
// and Dump textures, a row a TNRX_ variable holds greyed at the value in force),
// apply_video_settings and the display's usable bounds for the rows.
#include <SDL.h>

#include <string>

#include "boot/launcher/settings/effect_switches.h"
#include "boot/launcher/settings/held_settings.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/launcher/window_seen.h"
#include "gfx/gx2/gx2.h"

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
        const WindowSeen seen = see_window(window);
        if (!seen.fullscreen) ctx.window_size = window_size_text(seen.width, seen.height);
    }
    return ctx;
}

void apply_video_settings(const Settings& st, tnrx::gfx::Presenter& p) {
    // A variable wins over its setting for the whole run: applying another setting keeps
    // the value it gave (the window at TNRX_WINDOW's size, TNRX_LOOK's look).
    const LiveSettings live = live_settings_in_force(st);
    p.set_fullscreen_mode(live.fullscreen_mode);
    p.set_sharp_scaling(live.sharp_scaling);
    if (live.windowed) {
        if (const auto size = parse_window_size(live.window_size))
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
    const auto row = [&](SettingKey key) {
        HeldSetting& held = held_[static_cast<size_t>(key)];
        held = held_setting(key, edit_settings_);
        setting_row(L, edit_settings_, key, display, &resolution_description_, &held);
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
