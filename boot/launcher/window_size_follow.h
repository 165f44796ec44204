// The window_size setting follows the window: a size the window is given in windowed mode
// after the launcher first saw it (dragged, or set by the window manager) becomes the
// setting in force and the Video tab's working copy, and is kept at the next save of
// config.ini. A TNRX_WINDOW that is a size holds the setting, which then stays. Host main
// thread, once per launcher frame.
#pragma once

#include "boot/launcher/launcher.h"

namespace tnrx::boot {

void follow_window_size(Launcher::Impl& l);

}  // namespace tnrx::boot
