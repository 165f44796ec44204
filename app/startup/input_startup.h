// The input layer's part of the start-up, in one place: the SDL hints before video
// starts, and after the window opens (or in a headless run) reading input.ini and handing
// the layer the window. Host main thread.
#pragma once

#include "boot/app_paths.h"
#include "gfx/present/presenter.h"

namespace tnrx::app {

// Windowed, before the presenter opens SDL video: set_input_hints.
void input_before_window();
// Windowed, after the presenter opened: load_input_config (data folder, true),
// set_input_window (the presenter's window), set_menu_open (true).
void input_after_window(const tnrx::boot::AppPaths& paths, tnrx::gfx::Presenter& presenter);
// Headless, after the presenter's open (whatever its outcome): load_input_config (data
// folder, false).
void input_headless(const tnrx::boot::AppPaths& paths);

}  // namespace tnrx::app
