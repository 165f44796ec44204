// The Video tab (Display, Picture, Textures), apply_video_settings and the window sizes
// that fit the display.
#include <SDL.h>

#include "boot/launcher/settings/effect_switches.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/ui/ui_sounds.h"
#include "gfx/gx2/gx2.h"

namespace tnrx::boot {
namespace {

const std::string kDisplayModeHint =
    "Windowed, borderless (fills the screen at desktop resolution) or exclusive fullscreen (on Wayland the same as "
    "borderless).";
const std::string kWindowSizeHint =
    "The size of the window in windowed mode (you can also drag its edges). It does not change the internal "
    "resolution: the picture is scaled to fit.";
const std::string kScalingHint =
    "How the game's picture is fitted to the window or screen. Smooth blends neighbouring pixels (soft edges); Sharp "
    "keeps every pixel crisp, with no smoothing - best when the screen is a whole multiple of the internal "
    "resolution. The game itself has no anti-aliasing.";
const std::string kFrameLimitHint = "The most frames per second the game draws.";
const std::string kVsyncHint = "Waits for the display's refresh: no tearing, a little more latency.";
const std::string kLookHint =
    "Original is TNRX as released. Ulv gives the world the look of Ulvane on the Wii: softer, muted colour, milky "
    "shadows, a gentle glow and haze in the distance. Menus and the HUD stay as they are.";
const std::string kBloomHint = "The game's glow around bright light.";
const std::string kDepthOfFieldHint =
    "Original: the game's own (cutscenes). Enhanced also softens the distance during play, focused on your hunter.";
const std::string kAmbientOcclusionHint = "Soft contact shadows where surfaces meet. Not in the original game.";
const std::string kGlobalIlluminationHint =
    "Light bounces between surfaces: sunlit ground and walls tint what is next to them. Not in the original game.";
const std::string kVignetteHint =
    "Gently darker screen corners, drawing the eye to the middle. Not in the original game.";
const std::string kTexturePacksHint =
    "Replacement textures from the texture_replacements folder (DDS files named after the game texture).";
const std::string kDumpTexturesHint =
    "Saves every texture the game shows as a DDS file in the texture_dump folder, named so that a copy in "
    "texture_replacements replaces it - the way to make a texture pack. Starts at once; off again next start.";

// A choice row over n entries showing `text`; steps `index` and returns true when the
// user stepped it.
bool choice_row(ui::RowLayout& L, const char* label, const std::string& text, int n, int& index,
                const std::string* hint, bool enabled = true) {
    const int r = ui::settings_row(L, ui::kRowChoice, label, text, hint, enabled);
    if (r == 0 || n <= 0) return false;
    index = step_index(index, r == -1 ? -1 : 1, n);
    ui::play_ui_sound(ui::UiSound::tick);
    return true;
}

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

std::vector<std::string> list_window_sizes(const Launcher::Impl& l) {
    int width = 65536, height = 65536;
    SDL_Rect r{};
    if (l.window) {
        const int display = SDL_GetWindowDisplayIndex(l.window);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0) {
            width = r.w;
            height = r.h;
        }
    }
    return fitting_window_sizes(width, height);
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

    ui::section_begin(L, "Display");
    {
        const auto modes = display_modes();
        int i = display_mode_index(e.display_mode);
        if (choice_row(L, "Display mode", modes[i].text, static_cast<int>(modes.size()), i, &kDisplayModeHint))
            e.display_mode = modes[i].value;
    }
    {
        const std::vector<std::string> sizes = list_window_sizes(l);
        int i = text_index(sizes, e.window_size);
        if (choice_row(L, "Window size", sizes[i], static_cast<int>(sizes.size()), i, &kWindowSizeHint,
                       window_size_adjustable(e.display_mode)))
            e.window_size = sizes[i];
    }
    {
        const auto scales = render_scales();
        int i = render_scale_index(e.render_scale);
        l.resolution_description = resolution_description(i);
        if (choice_row(L, "Internal resolution", scales[i].text, static_cast<int>(scales.size()), i,
                       &l.resolution_description)) {
            e.render_scale = scales[i].factor;
            l.resolution_description = resolution_description(i);
        }
    }
    {
        int i = e.scaling_sharp ? 1 : 0;
        if (choice_row(L, "Scaling", e.scaling_sharp ? "Sharp" : "Smooth", 2, i, &kScalingHint))
            e.scaling_sharp = !e.scaling_sharp;
    }
    {
        const auto limits = frame_limit_choices();
        int i = frame_limit_index(e.fps_limit);
        if (choice_row(L, "Frame rate limit", limits[i].text, static_cast<int>(limits.size()), i, &kFrameLimitHint))
            e.fps_limit = limits[i].fps_limit;
    }
    ui::toggle_row(L, "VSync", &e.vsync, &kVsyncHint);
    ui::section_end(L);

    ui::section_begin(L, "Picture");
    {
        const bool ulv = e.look == "ulv";
        int i = ulv ? 1 : 0;
        if (choice_row(L, "Look", ulv ? "Ulv (Wii)" : "Original", 2, i, &kLookHint)) e.look = ulv ? "original" : "ulv";
    }
    ui::toggle_row(L, "Bloom", &e.bloom, &kBloomHint);
    {
        const auto choices = depth_of_field_choices();
        int i = depth_of_field_index(e.depth_of_field);
        if (choice_row(L, "Depth of field", choices[i].text, static_cast<int>(choices.size()), i, &kDepthOfFieldHint))
            e.depth_of_field = choices[i].value;
    }
    ui::toggle_row(L, "Ambient occlusion", &e.ambient_occlusion, &kAmbientOcclusionHint);
    ui::toggle_row(L, "Global illumination", &e.global_illumination, &kGlobalIlluminationHint);
    ui::toggle_row(L, "Vignette", &e.vignette, &kVignetteHint);
    ui::section_end(L);

    ui::section_begin(L, "Textures");
    ui::toggle_row(L, "Texture packs", &e.texture_packs, &kTexturePacksHint);
    if (ui::toggle_row(L, "Dump textures", &l.dump_textures, &kDumpTexturesHint)) dump_textures_changed(l);
    ui::section_end(L);
}

}  // namespace tnrx::boot
