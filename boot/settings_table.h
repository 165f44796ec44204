// The fourteen settings, each written once: its config.ini key, type and default, how a
// value reads and how it is written, the TNRX_ variable it exports and with what value,
// and its row in the settings window. config.ini's reader and writer, the export to the
// environment and the window's rows all go through this table. No state; any thread.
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

// What a row needs of the window it is drawn in.
struct RowContext {
    int usable_width = 65536;  // the usable bounds of the window's display
    int usable_height = 65536;
};

// The setting's row. A boolean is a toggle; any other type a choice row stepping
// through `choices`.
struct SettingRow {
    const char* label;
    const std::string* hint;  // null: `live_hint` describes the entry shown
    std::vector<SettingChoice> (*choices)(const RowContext&);
    // The entry shown; null: the one whose value is the written form, else the first.
    int (*shown)(const Settings&);
    bool (*enabled)(const Settings&);  // null: always
    std::string (*live_hint)(int shown);
};

struct SettingSpec {
    SettingKey key_id;
    const char* key;
    SettingType type;
    const char* default_text;  // the written form of Settings{}'s value
    void (*read)(Settings&, const std::string& value);
    std::string (*write)(const Settings&);
    // The variable that carries the setting to the presenter or renderer (Var::count_:
    // none), its value (empty: removed), and whether a headless run exports it too.
    tnrx::env::Var exports;
    std::string (*export_value)(const Settings&);
    bool headless_export;
    SettingRow row;
};

// Every setting, in SettingKey order.
std::span<const SettingSpec> settings_table();
const SettingSpec& setting(SettingKey key);

}  // namespace tnrx::boot
