#include "boot/launcher/settings/held_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot/launcher/settings/settings_tables.h"
#include "gfx/gx2/gx2_setup_parse.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::boot {
namespace {

using tnrx::env::Var;

// The variable that can hold the setting; Var::count_ for a setting none holds.
Var holding_variable(SettingKey key) {
    if (key == SettingKey::window_size) return Var::window;
    return setting(key).exports;
}

// The value the user gave the variable before start; null when it is unset or the program
// set it from the setting itself.
const char* user_value(Var var) {
    if (var == Var::count_ || tnrx::env::value_source(var)) return nullptr;
    return std::getenv(tnrx::env::info(var).name);
}

// The renderer's reading of an effect's number: set, not empty and not 0.
bool number_on(const char* text) { return *text && tnrx::env::read_real(text) != 0.0; }

// The text the setting's row shows for the written value.
std::string choice_text(SettingKey key, const std::string& written) {
    for (const SettingChoice& c : setting(key).row.choices(RowContext{}))
        if (c.value == written) return c.text;
    return written;
}

// As the renderer reads TNRX_RENDER_SCALE: a number held to 0.25 to 4, no number 0.25.
float render_scale_in_force(const char* text) {
    const double scale = tnrx::env::read_real(text);
    return std::isnan(scale) ? 0.25f : std::clamp(static_cast<float>(scale), 0.25f, 4.0f);
}

// The render scale as the row shows it: its table's entry within 0.01, else the factor.
std::string render_scale_text(float factor) {
    const int i = render_scale_index(factor);
    const ScaleChoice& entry = render_scales()[static_cast<size_t>(i)];
    if (std::fabs(entry.factor - factor) <= 0.01f) return entry.text;
    char text[32];
    std::snprintf(text, sizeof text, "%gx", static_cast<double>(factor));
    return text;
}

// As the frame pacing reads TNRX_FPS: the game's own swap interval, no limit, or a rate.
std::string frame_rate_text(const char* text) {
    const double rate = tnrx::gfx::parse_frame_pacing(text);
    if (rate == 0) return "Game's own";
    if (rate < 0) return "Unlimited";
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", rate);
    return shown;
}

std::string held_description(const std::string& usual, const char* variable) {
    return usual + "\n\nFor this run it is set by " + variable + ", which wins over the setting.";
}

}  // namespace

HeldSetting held_setting(SettingKey key, const Settings& settings) {
    HeldSetting held;
    const Var var = holding_variable(key);
    const char* value = user_value(var);
    if (!value) return held;
    const SettingRow& row = setting(key).row;
    std::string usual = row.hint ? *row.hint : std::string();
    switch (key) {
        case SettingKey::window_size: {
            // A TNRX_WINDOW that is no size is told at start and leaves the setting in charge.
            const auto size = parse_window_size(value);
            if (!size) return held;
            held.shown = window_size_text(size->width, size->height);
            break;
        }
        case SettingKey::render_scale: {
            const float factor = render_scale_in_force(value);
            held.shown = render_scale_text(factor);
            usual = resolution_description(factor, held.shown);
            break;
        }
        case SettingKey::fps_limit: held.shown = frame_rate_text(value); break;
        case SettingKey::vsync: held.on = value[0] == '1'; break;
        case SettingKey::look:
            held.shown = choice_text(key, std::strcmp(value, "ulv") == 0 ? "ulv" : "original");
            break;
        case SettingKey::depth_of_field: {
            // TNRX_DOF holds the enhanced blur; without it the game's own stays the setting's.
            const bool off = settings.depth_of_field == DepthOfField::off;
            held.shown = choice_text(key, number_on(value) ? "enhanced" : off ? "off" : "original");
            break;
        }
        case SettingKey::ambient_occlusion:
        case SettingKey::global_illumination:
        case SettingKey::vignette:
        case SettingKey::texture_packs: held.on = number_on(value); break;
        default: return held;
    }
    held.variable = tnrx::env::info(var).name;
    held.description = held_description(usual, held.variable);
    return held;
}

LiveSettings live_settings_in_force(const Settings& settings) {
    LiveSettings live = live_settings(settings);
    const auto held = [&settings](SettingKey key) { return held_setting(key, settings); };
    if (const HeldSetting h = held(SettingKey::window_size); h.variable) live.window_size = h.shown;
    if (const HeldSetting h = held(SettingKey::look); h.variable)
        live.ulv_look = h.shown == choice_text(SettingKey::look, "ulv");
    if (const HeldSetting h = held(SettingKey::depth_of_field); h.variable)
        live.enhanced_depth_of_field = h.shown == choice_text(SettingKey::depth_of_field, "enhanced");
    if (const HeldSetting h = held(SettingKey::ambient_occlusion); h.variable) live.ambient_occlusion = h.on;
    if (const HeldSetting h = held(SettingKey::global_illumination); h.variable)
        live.global_illumination = h.on;
    if (const HeldSetting h = held(SettingKey::vignette); h.variable) live.vignette = h.on;
    if (const HeldSetting h = held(SettingKey::texture_packs); h.variable) live.texture_packs = h.on;
    return live;
}

}  // namespace tnrx::boot
