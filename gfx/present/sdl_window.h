// The few window services the presenter needs, in the form it expects of its windowing
// library, over SDL2 (pixel size, display scale, fullscreen modes, refresh rate).
#pragma once

#include <SDL.h>

namespace tnrx::gfx {

void window_pixel_size(SDL_Window* window, int* width, int* height);
// Pixels per window coordinate (1.0 when the window has no size).
float window_display_scale(SDL_Window* window);
bool window_is_fullscreen(SDL_Window* window);
// 0 windowed, 1 borderless on the desktop, 2 exclusive at the desktop's resolution
// (borderless under Wayland).
void window_apply_fullscreen_mode(SDL_Window* window, int mode);
// The refresh rate of the window's display, 0 when unknown.
double window_refresh_rate(SDL_Window* window);

}  // namespace tnrx::gfx
