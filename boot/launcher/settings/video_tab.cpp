// The Video tab (Display, Picture, Textures: the settings' rows from the settings table,
// and Dump textures), apply_video_settings and the display's usable bounds for the rows.
#include <SDL.h>

#include "boot/launcher/settings/effect_switches.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/ui/ui_sounds.h"
#include "gfx/gx2/gx2.h"

namespace tnrx::boot {
namespace {

const std::string kDumpTexturesHint =
    "Saves every texture the game shows as a DDS file in the texture_dump folder, named so that a copy in "
    "texture_replacements replaces it - the way to make a texture pack. Starts at once; off again next start.";

void dump_textures_changed(Launcher::Impl& l) {
    tnrx::gfx::gx2_set_texture_dumping(l.dump_textures);
    const uint64_t count = tnrx::gfx::gx2_dumped_texture_count();
    l.dump_count_start = l.dump_count_seen = count;
    const std::string folder = texture_dump_folder(*l.paths);
    if (l.dump_textures)
        l.show_toast("Dumping textures to " + folder);
    else
        l.show_toast("Texture dump off - " + std::to_string(count) + " files so far in " + folder);
}

}  // namespace

RowContext row_context(const Launcher::Impl& l) {
    RowContext ctx;
    SDL_Rect r{};
    if (l.window) {
        const int display = SDL_GetWindowDisplayIndex(l.window);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0) {
            ctx.usable_width = r.w;
            ctx.usable_height = r.h;
        }
    }
    return ctx;
}

void apply_video_settings(Launcher::Impl& l) {
    const Settings& st = l.settings;
    tnrx::gfx::Presenter& p = *l.presenter;
    p.set_fullscreen_mode(st.display_mode == "fullscreen" ? 2 : st.display_mode == "borderless" ? 1 : 0);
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

void video_tab(Launcher::Impl& l, ui::RowLayout& L) {
    Settings& e = l.edit_settings;
    const RowContext ctx = row_context(l);
    const auto row = [&](SettingKey key) { setting_row(L, e, key, ctx, &l.resolution_description); };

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
    if (ui::toggle_row(L, "Dump textures", &l.dump_textures, &kDumpTexturesHint)) dump_textures_changed(l);
    ui::section_end(L);
}

}  // namespace tnrx::boot
