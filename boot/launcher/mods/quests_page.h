// The Quests page, the body of the mods page: the library, the packs with their modes,
// single quests and the quests only in the save, drawn as rows into the window's rows
// area; installs and removes quests and changes pack modes. Host main thread, inside a
// GUI frame.
#pragma once

#include <filesystem>
#include <string>

#include "boot/launcher/launcher_impl.h"
#include "boot/ui/settings_rows.h"

namespace tnrx::boot {

// Before the page is drawn: synchronises the packs with the save when a rescan is asked for.
void quests_page_prepare(Launcher::Impl& l);
// The page's rows; carries out what the user did in them.
void quests_page(Launcher::Impl& l, ui::RowLayout& layout);
// "file:///" and the folder's UTF-8 text with forward slashes (a leading slash of the
// folder is not doubled), percent-encoded except letters, digits, "-._~" and "/".
std::string folder_url(const std::filesystem::path& folder);

}  // namespace tnrx::boot
