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
const std::string kQuitHint = "Closes Vanteo. Progress since your last save in the game is lost. Select it twice to quit.";

bool dialog_open(Launcher::Impl& l) {
    std::lock_guard lock(l.path_queue.path_mutex);
    return l.path_queue.dialog_open;
}

}  // namespace

void general_tab(Launcher::Impl& l, ui::RowLayout& L) {
    ui::section_begin(L, "Game");
    const std::string game =
        l.game ? "Tarnhold (v" + std::to_string(l.game->update.version) + ")" : std::string("None");
    ui::settings_row(L, ui::kRowInfo, "Game", game, &kGameHint, true);
    ui::settings_row(L, ui::kRowInfo, "Data folder", shortened_folder_text(l.paths->data_dir.string()),
                     &kDataFolderHint, true);
    const bool can_choose = !dialog_open(l);
    // A new game replaces the known paths, but only once a dialog is really there to choose it.
    if (ui::settings_row(L, ui::kRowLink, "Change game...", std::string(), &kChangeGameHint, can_choose) != 0 &&
        l.open_game_dialog(false))
        l.game_paths.clear();
    if (ui::settings_row(L, ui::kRowLink, "Choose a game folder...", std::string(), &kChooseFolderHint, can_choose) !=
        0)
        l.open_game_dialog(true);
    ui::section_end(L);

    ui::section_begin(L, "Startup");
    setting_row(L, l.edit_settings, SettingKey::skip_boot_notices, RowContext{});
    ui::section_end(L);

    if (l.pages.state != LauncherState::overlay) return;
    ui::section_begin(L, "Session");
    // The row's id follows its label: the focus is handed on to "Quit now" once armed.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID refocus = ImGui::GetID("quit refocus");
    if (storage->GetBool(refocus)) {
        L.take_focus = true;
        storage->SetBool(refocus, false);
    }
    if (ui::settings_row(L, ui::kRowLink, l.quit_armed ? "Quit now" : "Quit game", std::string(), &kQuitHint, true) !=
        0) {
        if (l.quit_armed) l.quit_requested = true;
        storage->SetBool(refocus, !l.quit_armed);
        l.quit_armed = true;
    }
    ui::section_end(L);
}

}  // namespace tnrx::boot
