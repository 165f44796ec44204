// The Video tab's settings that a TNRX_ variable holds for the whole run: one the user set
// before start (the program's own export of a setting is no hold), read as the subsystem
// that uses it reads it. Their rows are greyed and show the value in force, and Apply pushes
// that value rather than the setting's, so the variable keeps winning. Host main thread (it
// reads the environment).
#pragma once

#include <string>

#include "boot/settings.h"
#include "boot/settings_table.h"

namespace tnrx::boot {

struct HeldSetting {
    const char* variable = nullptr;  // the variable's name; null: the setting is in charge
    std::string shown;               // a choice row's text of the value in force
    bool on = false;                 // a toggle's value in force
    std::string description;         // the row's description, saying which variable holds it
};

// What holds `key` now; `settings` gives what the variable leaves to the setting (the game's
// own depth of field beside TNRX_DOF's enhanced one).
HeldSetting held_setting(SettingKey key, const Settings& settings);

// What Apply pushes: the live part of `settings`, with the value in force of every setting
// a variable holds.
LiveSettings live_settings_in_force(const Settings& settings);

}  // namespace tnrx::boot
