#include "boot/settings_table.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

#include <locale.h>

#include "boot/launcher/settings/settings_tables.h"

namespace tnrx::boot {
namespace {

using tnrx::env::Var;

// Numbers in config.ini are C-locale text whatever locale the process runs in.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool read_bool(const std::string& v) { return v == "true" || v == "on" || v == "1"; }
std::string write_bool(bool b) { return b ? "1" : "0"; }

float read_render_scale(const std::string& v) {
    double d = strtod_l(v.c_str(), nullptr, c_locale());
    if (std::isnan(d)) d = 0.0;  // "nan" is no number; "inf" and "1e999" clamp like any large value
    if (d < 0.25) d = 0.25;
    if (d > 4.0) d = 4.0;
    return static_cast<float>(d);
}

// Six significant digits as a stream writes them; more only when six would not read
// back as the same float.
std::string write_render_scale(float f) {
    for (int precision : {6, std::numeric_limits<float>::max_digits10}) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(precision);
        out << f;
        if (read_render_scale(out.str()) == f || precision > 6) return out.str();
    }
    return {};
}

int32_t read_fps_limit(const std::string& v) {
    if (v == "unlimited") return -1;
    const long n = std::strtol(v.c_str(), nullptr, 10);
    if (n < 1) return 0;
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

std::string write_fps_limit(int32_t n) { return n < 0 ? "unlimited" : std::to_string(n); }

std::string read_display_mode(const std::string& v) {
    return v == "borderless" || v == "fullscreen" ? v : "windowed";
}

std::string read_depth_of_field(const std::string& v) {
    if (v == "enhanced" || v == "2") return "enhanced";
    if (v == "original" || v == "1" || v == "true" || v == "on") return "original";
    return "off";
}

// What the presenter and renderer read: TNRX_FPS "max" for no limit, removed for the
// display's refresh; TNRX_RENDER_SCALE in printf's "%f".
std::string export_fps(const Settings& s) {
    if (s.fps_limit < 0) return "max";
    if (s.fps_limit == 0) return "";
    return std::to_string(s.fps_limit);
}

std::string export_render_scale(const Settings& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(s.render_scale));
    return text;
}

template <typename Table>
std::vector<SettingChoice> text_choices(Table table) {
    std::vector<SettingChoice> out;
    for (const auto& c : table) out.push_back({c.value, c.text});
    return out;
}

std::vector<SettingChoice> display_mode_choices(const RowContext&) { return text_choices(display_modes()); }

std::vector<SettingChoice> window_size_choices(const RowContext& ctx) {
    std::vector<SettingChoice> out;
    for (std::string& size : fitting_window_sizes(ctx.usable_width, ctx.usable_height))
        out.push_back({size, size});
    return out;
}

std::vector<SettingChoice> render_scale_choices(const RowContext&) {
    std::vector<SettingChoice> out;
    for (const ScaleChoice& c : render_scales()) out.push_back({write_render_scale(c.factor), c.text});
    return out;
}

std::vector<SettingChoice> scaling_choices(const RowContext&) {
    return {{"smooth", "Smooth"}, {"sharp", "Sharp"}};
}

std::vector<SettingChoice> frame_limit_row_choices(const RowContext&) {
    std::vector<SettingChoice> out;
    for (const FrameLimitChoice& c : frame_limit_choices())
        out.push_back({write_fps_limit(c.fps_limit), c.text});
    return out;
}

std::vector<SettingChoice> depth_of_field_row_choices(const RowContext&) {
    return text_choices(depth_of_field_choices());
}

std::vector<SettingChoice> look_choices(const RowContext&) {
    return {{"original", "Original"}, {"ulv", "Ulv (classic)"}};
}

const std::string kSkipNoticesHint =
    "Answers the controller notice and the create-save prompts before the title screen by itself.";
const std::string kDisplayModeHint =
    "Windowed, borderless (fills the screen at desktop resolution) or exclusive fullscreen (on Wayland the "
    "same as "
    "borderless).";
const std::string kWindowSizeHint =
    "The size of the window in windowed mode (you can also drag its edges). It does not change the internal "
    "resolution: the picture is scaled to fit.";
const std::string kScalingHint =
    "How the game's picture is fitted to the window or screen. Smooth blends neighbouring pixels (soft "
    "edges); Sharp "
    "keeps every pixel crisp, with no smoothing - best when the screen is a whole multiple of the internal "
    "resolution. The game itself has no anti-aliasing.";
const std::string kFrameLimitHint = "The most frames per second the game draws.";
const std::string kVsyncHint = "Waits for the display's refresh: no tearing, a little more latency.";
const std::string kLookHint =
    "Original is TNRX as released. Ulv gives the world the look of Ulvane on the earlier console: softer, "
    "muted colour, "
    "milky "
    "shadows, a gentle glow and haze in the distance. Menus and the HUD stay as they are.";
const std::string kBloomHint = "The game's glow around bright light.";
const std::string kDepthOfFieldHint =
    "Original: the game's own (cutscenes). Enhanced also softens the distance during play, focused on your "
    "hunter.";
const std::string kAmbientOcclusionHint =
    "Soft contact shadows where surfaces meet. Not in the original game.";
const std::string kGlobalIlluminationHint =
    "Light bounces between surfaces: sunlit ground and walls tint what is next to them. Not in the original "
    "game.";
const std::string kVignetteHint =
    "Gently darker screen corners, drawing the eye to the middle. Not in the original game.";
const std::string kTexturePacksHint =
    "Replacement textures from the texture_replacements folder (DDS files named after the game texture).";

constexpr SettingRow toggle(const char* label, const std::string* hint) {
    return {label, hint, nullptr, nullptr, nullptr, nullptr};
}

// The boolean settings' read, write and export, by member.
#define TNRX_BOOL_RW(field)                                            \
    [](Settings& s, const std::string& v) { s.field = read_bool(v); }, \
        [](const Settings& s) { return write_bool(s.field); }
#define TNRX_BOOL_EXPORT(field) [](const Settings& s) { return write_bool(s.field); }

constexpr SettingSpec kSettings[] = {
    {SettingKey::skip_boot_notices, "skip_boot_notices", SettingType::boolean, "1",
     TNRX_BOOL_RW(skip_boot_notices), Var::count_, nullptr, false,
     toggle("Skip boot notices", &kSkipNoticesHint)},
    {SettingKey::render_scale,
     "render_scale",
     SettingType::number,
     "1",
     [](Settings& s, const std::string& v) { s.render_scale = read_render_scale(v); },
     [](const Settings& s) { return write_render_scale(s.render_scale); },
     Var::render_scale,
     export_render_scale,
     true,
     {"Internal resolution", nullptr, render_scale_choices,
      [](const Settings& s) { return render_scale_index(s.render_scale); }, nullptr, resolution_description}},
    {SettingKey::display_mode,
     "display_mode",
     SettingType::choice,
     "windowed",
     [](Settings& s, const std::string& v) { s.display_mode = read_display_mode(v); },
     [](const Settings& s) { return s.display_mode; },
     Var::count_,
     nullptr,
     false,
     {"Display mode", &kDisplayModeHint, display_mode_choices, nullptr, nullptr, nullptr}},
    {SettingKey::window_size,
     "window_size",
     SettingType::text,
     "1280x720",
     [](Settings& s, const std::string& v) { s.window_size = v; },
     [](const Settings& s) { return s.window_size; },
     Var::count_,
     nullptr,
     false,
     {"Window size", &kWindowSizeHint, window_size_choices, nullptr,
      [](const Settings& s) { return window_size_adjustable(s.display_mode); }, nullptr}},
    {SettingKey::scaling,
     "scaling",
     SettingType::choice,
     "smooth",
     [](Settings& s, const std::string& v) { s.scaling_sharp = v == "sharp"; },
     [](const Settings& s) { return std::string(s.scaling_sharp ? "sharp" : "smooth"); },
     Var::count_,
     nullptr,
     false,
     {"Scaling", &kScalingHint, scaling_choices, nullptr, nullptr, nullptr}},
    {SettingKey::bloom, "bloom", SettingType::boolean, "1", TNRX_BOOL_RW(bloom), Var::count_, nullptr, false,
     toggle("Bloom", &kBloomHint)},
    {SettingKey::depth_of_field,
     "depth_of_field",
     SettingType::choice,
     "original",
     [](Settings& s, const std::string& v) { s.depth_of_field = read_depth_of_field(v); },
     [](const Settings& s) { return s.depth_of_field; },
     Var::dof,
     [](const Settings& s) { return write_bool(s.depth_of_field == "enhanced"); },
     true,
     {"Depth of field", &kDepthOfFieldHint, depth_of_field_row_choices, nullptr, nullptr, nullptr}},
    {SettingKey::ambient_occlusion, "ambient_occlusion", SettingType::boolean, "0",
     TNRX_BOOL_RW(ambient_occlusion), Var::ao, TNRX_BOOL_EXPORT(ambient_occlusion), true,
     toggle("Ambient occlusion", &kAmbientOcclusionHint)},
    {SettingKey::global_illumination, "global_illumination", SettingType::boolean, "0",
     TNRX_BOOL_RW(global_illumination), Var::gi, TNRX_BOOL_EXPORT(global_illumination), true,
     toggle("Global illumination", &kGlobalIlluminationHint)},
    {SettingKey::vignette, "vignette", SettingType::boolean, "0", TNRX_BOOL_RW(vignette), Var::vignette,
     TNRX_BOOL_EXPORT(vignette), true, toggle("Vignette", &kVignetteHint)},
    {SettingKey::texture_packs, "texture_packs", SettingType::boolean, "1", TNRX_BOOL_RW(texture_packs),
     Var::texture_packs, TNRX_BOOL_EXPORT(texture_packs), true, toggle("Texture packs", &kTexturePacksHint)},
    {SettingKey::look,
     "look",
     SettingType::choice,
     "original",
     [](Settings& s, const std::string& v) { s.look = v == "ulv" ? v : "original"; },
     [](const Settings& s) { return s.look; },
     Var::look,
     [](const Settings& s) { return s.look; },
     true,
     {"Look", &kLookHint, look_choices, nullptr, nullptr, nullptr}},
    {SettingKey::fps_limit,
     "fps_limit",
     SettingType::number,
     "0",
     [](Settings& s, const std::string& v) { s.fps_limit = read_fps_limit(v); },
     [](const Settings& s) { return write_fps_limit(s.fps_limit); },
     Var::fps,
     export_fps,
     false,
     {"Frame rate limit", &kFrameLimitHint, frame_limit_row_choices,
      [](const Settings& s) { return frame_limit_index(s.fps_limit); }, nullptr, nullptr}},
    {SettingKey::vsync, "vsync", SettingType::boolean, "0", TNRX_BOOL_RW(vsync), Var::vsync,
     TNRX_BOOL_EXPORT(vsync), false, toggle("VSync", &kVsyncHint)},
};

#undef TNRX_BOOL_RW
#undef TNRX_BOOL_EXPORT

constexpr bool in_key_order() {
    for (size_t i = 0; i < std::size(kSettings); ++i)
        if (static_cast<size_t>(kSettings[i].key_id) != i) return false;
    return std::size(kSettings) == static_cast<size_t>(SettingKey::count_);
}
static_assert(in_key_order());

}  // namespace

std::span<const SettingSpec> settings_table() { return kSettings; }

const SettingSpec& setting(SettingKey key) { return kSettings[static_cast<size_t>(key)]; }

}  // namespace tnrx::boot
