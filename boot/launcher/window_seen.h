// What the launcher last saw of its window: its size and whether it was fullscreen. Host
// main thread.
#pragma once

#include <SDL.h>

namespace tnrx::boot {

struct WindowSeen {
    int width = 0, height = 0;
    bool fullscreen = false;
};

// Nothing (zero sizes) without a window.
WindowSeen see_window(SDL_Window* window);

}  // namespace tnrx::boot
