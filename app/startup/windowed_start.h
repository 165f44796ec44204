// The windowed start up to the launcher: settings exported to the environment, the
// input hints, the window size, the presenter opened with its device line, the input
// layer given the window, and the display mode. Host main thread. Returns false after
// printing "window/Vulkan init failed: %s" when the window or Vulkan cannot be opened,
// after a line that says what is missing when that is no display or no Vulkan driver
// (program: the name to type).
#pragma once

#include <string>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "gfx/present/presenter.h"

namespace tnrx::app {

bool open_window(const tnrx::boot::AppPaths& paths, const tnrx::boot::Settings& settings,
                 tnrx::gfx::Presenter& presenter, const std::string& program);

}  // namespace tnrx::app
