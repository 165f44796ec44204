// The fourteen settings, each written once: its config.ini key, type and default, how a
// value reads and how it is written (a choice's words), the TNRX_ variable it exports and
// with what value, what it changes at once when applied, and its row in the settings
// window. config.ini's reader and writer, the export to the environment, applying and the
// window's rows all go through this table. No state; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boot/settings.h"
#include "platform/env_vars.h"

namespace tnrx::boot {

// In the order save_settings writes the keys.
enum class SettingKey : uint8_t {
    skip_boot_notices,
    render_scale,
    display_mode,
    window_size,
    scaling,
    bloom,
    depth_of_field,
    ambient_occlusion,
    global_illumination,
    vignette,
    texture_packs,
    look,
    fps_limit,
    vsync,
    count_,
};

enum class SettingType : uint8_t {
    boolean,  // reads true exactly for "true", "on" and "1"; written 1 or 0
    number,   // the value's leading number, bounded
    choice,   // one of fixed texts; anything else reads as the fallback
    text,     // taken as it stands
};

// One entry of a choice row: the value in its written form and what the row shows.
struct SettingChoice {
    std::string value;
    std::string text;
};

// One word of a choice setting: the setting's value (its enum, or 0 and 1 for a choice of
// two), its word in config.ini and the text its row shows, in the row's order.
struct SettingWord {
    uint8_t value;
    const char* word;
    const char* text;
};

// What a row needs of the window it is drawn in.
struct RowContext {
    int usable_width = 65536;  // the usable bounds of the window's display
    int usable_height = 65536;
    // The window's size ("WxH") while it is not fullscreen, else empty: the Window size row
    // offers it among the sizes that fit, so that it shows a size the window was dragged to.
    std::string window_size;
};

// What the settings that change at once give the presenter, the game patches' switches
// and the renderer; each setting's row fills its own part (apply_video_settings pushes it).
struct LiveSettings {
    int fullscreen_mode = 0;  // the presenter's: 0 windowed, 1 borderless, 2 fullscreen
    bool sharp_scaling = false;
    bool windowed = true;     // the window size applies only then
    std::string window_size;  // the setting's text
    bool bloom = true;
    bool game_depth_of_field = true;  // the game's own depth of field: not off
    bool ulv_look = false;
    bool ambient_occlusion = false;
    bool enhanced_depth_of_field = false;
    bool vignette = false;
    bool global_illumination = false;
    bool texture_packs = true;
};

// The setting's row. A boolean is a toggle; any other type a choice row stepping
// through `choices`.
struct SettingRow {
    const char* label;
    const std::string* hint;  // null: `live_hint` describes the entry shown
    std::vector<SettingChoice> (*choices)(const RowContext&);
    // The entry shown; null: the one whose value is the written form, else the first.
    int (*shown)(const Settings&);
    bool (*enabled)(const Settings&, const RowContext&);  // null: always
    std::string (*live_hint)(int shown);
};

struct SettingSpec {
    SettingKey key_id;
    const char* key;
    SettingType type;
    const char* default_text;  // the written form of Settings{}'s value
    // Reads a config.ini value into the record; returns what to tell the user when the
    // value was read as something else (why, and what is used), else empty.
    std::string (*read)(Settings&, const std::string& value);
    std::string (*write)(const Settings&);
    std::span<const SettingWord> words;  // a choice's words; empty for the other types
    // The variable that carries the setting to the presenter or renderer (Var::count_:
    // none), its value (empty: removed), and whether a headless run exports it too.
    tnrx::env::Var exports;
    std::string (*export_value)(const Settings&);
    bool headless_export;
    // Its part of what changes at once when applied; null: it takes effect at the next start.
    void (*live)(const Settings&, LiveSettings&);
    SettingRow row;
};

// A read's note without the value it says is used ("is not 1 or 0"), for a line whose
// value a later line of the same key replaces.
std::string note_reason(const std::string& told);

// Every setting, in SettingKey order.
std::span<const SettingSpec> settings_table();
const SettingSpec& setting(SettingKey key);

// Every row's live part of the settings.
LiveSettings live_settings(const Settings& settings);

// The window size the window_size setting gives: 1280x720, then the setting read as
// "%dx%d", changing only the sides it gives above 0. (TNRX_WINDOW, a size as a whole or not
// at all, is read by parse_window_size over it.)
struct WindowExtent {
    int width = 1280;
    int height = 720;
};
WindowExtent start_window_size(const std::string& setting);

}  // namespace tnrx::boot
