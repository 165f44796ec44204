// The Quests page, the body of the mods page: the library, the packs with their modes,
// single quests and the quests only in the save, drawn as rows into the window's rows
// area; installs and removes quests and changes pack modes. Host main thread, inside a
// GUI frame.
#pragma once

#include <filesystem>
#include <string>

#include "boot/launcher/mods/quest_packs.h"
#include "boot/ui/folder_opener.h"
#include "boot/ui/settings_rows.h"

namespace tnrx::boot {

class QuestsPage {
public:
    // Before the page is drawn: synchronises the packs with the save when a rescan is
    // asked for.
    void prepare(QuestPacks& quests, bool& rescan_quests);
    // The page's rows; carries out what the user did in them. A change asks for a rescan.
    void draw(QuestPacks& quests, ui::FolderOpener& opener, bool& rescan_quests, ui::RowLayout& layout);

private:
    // Texts the rows point at until the window reads them after the rows.
    std::string folder_hint_;
    std::string installed_;
    std::string empty_hint_;
};
// "file:///" and the folder's UTF-8 text with forward slashes (a leading slash of the
// folder is not doubled), percent-encoded except letters, digits, "-._~" and "/".
std::string folder_url(const std::filesystem::path& folder);

}  // namespace tnrx::boot
