// The mods page's window until the shared settings window hosts it: the panel, its one
// tab "Quests", the rows area with the Quests page and a preview of the highlighted
// row's label, description and picture. Host main thread, inside the launcher's window.
#pragma once

#include "boot/launcher/launcher_impl.h"

namespace tnrx::boot {

void mods_window(Launcher::Impl& l, float display_width, float display_height);

}  // namespace tnrx::boot
