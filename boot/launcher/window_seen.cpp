/*
 * Takes a snapshot of a window's size and fullscreen state.
 */
#include "boot/launcher/window_seen.h"

namespace tnrx::boot {

WindowSeen see_window(SDL_Window* window) {
    WindowSeen seen;
    if (!window) return seen;
    SDL_GetWindowSize(window, &seen.width, &seen.height);
    // Desktop fullscreen counts too: its flag contains this bit.
    seen.fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    return seen;
}

}  // namespace tnrx::boot
