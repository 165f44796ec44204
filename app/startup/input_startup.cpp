#include "app/startup/input_startup.h"

#include "input/bindings/input_ini.h"
#include "input/devices/events.h"
#include "input/pad/pad.h"

namespace tnrx::app {

void input_before_window() { tnrx::input::set_input_hints(); }

void input_after_window(const tnrx::boot::AppPaths& paths, tnrx::gfx::Presenter& presenter) {
    tnrx::input::load_input_config(paths.data_dir, true);
    tnrx::input::set_input_window(presenter.sdl_window());
    // The launcher has the input from the start: the game sees no pad input.
    tnrx::input::set_menu_open(true);
}

void input_headless(const tnrx::boot::AppPaths& paths) {
    tnrx::input::load_input_config(paths.data_dir, false);
}

}  // namespace tnrx::app
