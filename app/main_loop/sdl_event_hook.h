// The presenter's event hook of a windowed run: every event to the input layer first,
// F9 schedules frame dumps when the dump key is set, then F1, F2 and the controller's
// menu buttons toggle the launcher's pages and everything else goes to the launcher.
// Host main thread, inside pump_events.
#pragma once

#include <SDL.h>

namespace tnrx::app {

void on_sdl_event(const SDL_Event& event);
// TNRX_DUMP_KEY set with '1' as its first character, read once at start-up.
bool dump_key_set();

}  // namespace tnrx::app
