#include "app/main_loop/sdl_event_hook.h"

#include <cstdlib>

#include "app/main_loop/current_launcher.h"
#include "gfx/gx2/gx2.h"
#include "input/bindings/program_keys.h"
#include "input/devices/events.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

const bool g_dump_key = tnrx::env::on(tnrx::env::Var::dump_key);

void route(const SDL_Event& e) {
    tnrx::input::handle_input_event(e);
    const bool key_press = e.type == SDL_KEYDOWN && e.key.repeat == 0;
    // By the key's symbol, as the bindings keep these keys out.
    const tnrx::input::ProgramKey key =
        key_press ? tnrx::input::program_key(e.key.keysym.sym) : tnrx::input::ProgramKey::none;
    if (g_dump_key && key == tnrx::input::ProgramKey::frame_dump) tnrx::gfx::gx2_schedule_frame_dumps(6, 4);
    tnrx::boot::Launcher* launcher = current_launcher();
    if (!launcher) return;
    if (e.type == SDL_CONTROLLERBUTTONDOWN && tnrx::input::is_menu_toggle_button(e.cbutton.button)) {
        launcher->toggle_settings();
        return;
    }
    if (key == tnrx::input::ProgramKey::settings_page) {
        launcher->toggle_settings();
        return;
    }
    if (key == tnrx::input::ProgramKey::mods_page) {
        launcher->toggle_mods();
        return;
    }
    launcher->handle_event(e);
}

}  // namespace

bool dump_key_set() { return g_dump_key; }

void on_sdl_event(const SDL_Event& event) {
    route(event);
    // SDL hands the dropped name to the program to free; the launcher keeps a copy.
    if (event.type == SDL_DROPFILE && event.drop.file) SDL_free(event.drop.file);
}

}  // namespace tnrx::app
