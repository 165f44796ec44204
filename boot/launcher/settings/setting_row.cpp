// A setting's row as the settings table describes it: a toggle for a boolean, else a
// choice row that steps through the table's entries and stores the chosen one by the
// setting's own reading rule (a row of one entry only shows it); a row a variable holds
// shows the value in force, greyed, whatever the setting says.
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/ui/ui_sounds.h"

namespace tnrx::boot {

void setting_row(ui::RowLayout& L, Settings& e, SettingKey key, const RowContext& ctx, std::string* live_hint,
                 const HeldSetting* held) {
    const SettingSpec& def = setting(key);
    const SettingRow& row = def.row;
    if (held && held->variable) {
        if (def.type == SettingType::boolean)
            ui::settings_row(L, ui::kRowToggle, row.label, std::string(), &held->description, false,
                             held->on);
        else ui::settings_row(L, ui::kRowInfo, row.label, held->shown, &held->description, false);
        return;
    }
    if (def.type == SettingType::boolean) {
        bool on = def.write(e) == "1";
        if (ui::toggle_row(L, row.label, &on, row.hint)) def.read(e, on ? "1" : "0");
        return;
    }
    const std::vector<SettingChoice> choices = row.choices(ctx);
    const int n = static_cast<int>(choices.size());
    int i = shown_choice(def, e, choices);
    const std::string* hint = row.hint;
    if (!hint && live_hint) {
        *live_hint = row.live_hint(i);
        hint = live_hint;
    }
    const bool enabled = !row.enabled || row.enabled(e, ctx);
    // One entry (the one window size the display offers) has nothing to step to: the row shows it without arrows, as information.
    const int kind = n > 1 ? ui::kRowChoice : ui::kRowInfo;
    const int r = ui::settings_row(L, kind, row.label, choices[i].text, hint, enabled);
    if (r == 0 || n <= 0) return;
    i = step_index(i, r == -1 ? -1 : 1, n);
    ui::play_ui_sound(ui::UiSound::tick);
    def.read(e, choices[i].value);
    if (!row.hint && live_hint) *live_hint = row.live_hint(i);
}

}  // namespace tnrx::boot
