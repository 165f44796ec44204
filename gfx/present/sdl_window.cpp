/*
 * Wraps SDL2's window and display queries, turning failures into plain fallback values that
 * callers can test, and maps the numbered fullscreen modes to SDL's flags.
 */
#include "gfx/present/sdl_window.h"

#include <SDL_vulkan.h>

#include <cstring>

namespace tnrx::gfx {

void window_pixel_size(SDL_Window* window, int* width, int* height) {
    SDL_Vulkan_GetDrawableSize(window, width, height);
}

// Goes by width alone: 1920 pixels over 1280 units gives 1.5.
float window_display_scale(SDL_Window* window) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    window_pixel_size(window, &pw, &ph);
    return w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

bool window_is_fullscreen(SDL_Window* window) {
    // SDL's borderless flag includes this bit, so both fullscreen kinds count.
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void window_apply_fullscreen_mode(SDL_Window* window, int mode) {
    if (mode == 0) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wayland = driver && std::strcmp(driver, "wayland") == 0;
    if (mode == 2 && !wayland) {
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop) == 0) {
            // Set before going fullscreen, since exclusive mode takes the window's stored display
            // mode.
            SDL_SetWindowDisplayMode(window, &desktop);
        }
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
        return;
    }
    // Reached by mode 1, by mode 2 under Wayland, and by any other non-zero value.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void usable_display_size(int* width, int* height) {
    // A window made with an undefined position opens on the first display.
    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    *width = known ? usable.w : 0;
    *height = known ? usable.h : 0;
}

double window_refresh_rate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    // A negative index means SDL could not place the window on a display.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0;
    return mode.refresh_rate;
}

}  // namespace tnrx::gfx
