#include "app/startup/refusal_window.h"

#include <SDL.h>

#include "app/entry/output_channel.h"
#include "platform/display_library_quiet.h"

namespace tnrx::app {

void show_refusal_window(const std::string& text) {
    // The line is on stderr already: `vanteo >/dev/null` in a terminal shows it there.
    if (stdout_usable() || stderr_usable()) return;
    // Each video driver that cannot connect may print its library's own line.
    const platform::QuietDisplayLibrary quiet;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vanteo", text.c_str(), nullptr);
    SDL_Quit();
}

}  // namespace tnrx::app
