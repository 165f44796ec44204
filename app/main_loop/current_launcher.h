// The run's launcher: set once by the windowed start right after the launcher is made,
// read by the event hook, the message sink and the timed actions; null in a headless run
// and never cleared. Host main thread writes it before the hook that reads it is set.
#pragma once

#include "boot/launcher/launcher.h"

namespace tnrx::app {

tnrx::boot::Launcher* current_launcher();
void set_current_launcher(tnrx::boot::Launcher* launcher);

}  // namespace tnrx::app
