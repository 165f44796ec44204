// The General tab: the game in use and the data folder, choosing another dump, Skip boot
// notices and, over the running game, the two-step Quit game.
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"

namespace tnrx::boot {
namespace {

const std::string kGameHint =
    "Your own dump of the game: a .wua file, or the game and update folders. Nothing is copied.";
const std::string kDataFolderHint = "Where settings, saves, caches and input.ini are kept.";
const std::string kChangeGameHint = "Pick a .wua file. Takes effect on the next start once the game runs.";
const std::string kChooseFolderHint = "Pick a dumped game or update folder (code, content, meta).";
const std::string kQuitHint =
    "Closes Vanteo. Progress since your last save in the game is lost. Select it twice to quit.";

}  // namespace

GeneralTabChoice SettingsWindow::general_tab(const GeneralTabView& v, ui::RowLayout& L) {
    GeneralTabChoice choice;
    ui::section_begin(L, "Game");
    ui::settings_row(L, ui::kRowInfo, "Game", v.game_text, &kGameHint, true);
    ui::settings_row(L, ui::kRowInfo, "Data folder", shortened_folder_text(v.data_folder), &kDataFolderHint,
                     true);
    if (ui::settings_row(L, ui::kRowLink, "Change game...", std::string(), &kChangeGameHint, v.can_choose) !=
        0)
        choice.change_game = true;
    if (ui::settings_row(L, ui::kRowLink, "Choose a game folder...", std::string(), &kChooseFolderHint,
                         v.can_choose) != 0)
        choice.choose_folder = true;
    ui::section_end(L);

    ui::section_begin(L, "Startup");
    setting_row(L, edit_settings_, SettingKey::skip_boot_notices, RowContext{});
    ui::section_end(L);

    if (!v.in_overlay) return choice;
    ui::section_begin(L, "Session");
    // The row's id follows its label: the focus is handed on to "Quit now" once armed.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID refocus = ImGui::GetID("quit refocus");
    if (storage->GetBool(refocus)) {
        L.take_focus = true;
        storage->SetBool(refocus, false);
    }
    if (ui::settings_row(L, ui::kRowLink, quit_armed_ ? "Quit now" : "Quit game", std::string(), &kQuitHint,
                         true) != 0) {
        if (quit_armed_) choice.quit = true;
        storage->SetBool(refocus, !quit_armed_);
        quit_armed_ = true;
    }
    ui::section_end(L);
    return choice;
}

}  // namespace tnrx::boot
