// The few window services the presenter needs, in the form it expects of its windowing
// library, over SDL2 (pixel size, display scale, fullscreen modes, refresh rate).
#pragma once

#include <SDL.h>

namespace tnrx::gfx {

// The smallest window the launcher lays out in: below it its pages draw over themselves
// (help text out of the panel and into the hint bar, headings past the panel's edge).
inline constexpr int kMinimumWindowWidth = 960;
inline constexpr int kMinimumWindowHeight = 540;

// The usable size (desktop less panels) of the display a new window opens on; 0 x 0 when
// unknown. The video subsystem must be up.
void usable_display_size(int* width, int* height);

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
