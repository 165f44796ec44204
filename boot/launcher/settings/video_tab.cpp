// The Video tab (Display, Picture, Textures: the settings' rows from the settings table,
// and Dump textures), apply_video_settings and the display's usable bounds for the rows.
#include <SDL.h>

#include "boot/launcher/settings/effect_switches.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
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
    }
    return ctx;
}

void apply_video_settings(const Settings& st, tnrx::gfx::Presenter& p) {
    p.set_fullscreen_mode(display_mode_number(st.display_mode));
    p.set_sharp_scaling(st.scaling_sharp);
    if (st.display_mode == "windowed") {
        if (const auto size = parse_window_size(st.window_size)) p.set_window_size(size->width, size->height);
    }
    send_effect_toggles(st.bloom, st.depth_of_field != "off");
    tnrx::gfx::gx2_set_effects({.ulv_look = st.look == "ulv",
                                .ambient_occlusion = st.ambient_occlusion,
                                .depth_of_field = st.depth_of_field == "enhanced",
                                .vignette = st.vignette,
                                .global_illumination = st.global_illumination});
    tnrx::gfx::gx2_set_texture_packs(st.texture_packs);
}

bool SettingsWindow::video_tab(const RowContext& ctx, bool& dump_textures, ui::RowLayout& L) {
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
