// What a failed windowed open really lacks, in words a user can act on: no display at all,
// a display that could not be opened, or no Vulkan driver. SDL's own text names a
// fallback video driver or a missing surface extension, which tells a user nothing.
#pragma once

#include <string>

namespace tnrx::app {

struct WindowFailure {
    std::string error;         // the presenter's failure text
    std::string display;       // DISPLAY, empty when unset
    std::string wayland;       // WAYLAND_DISPLAY, empty when unset
    std::string asked_driver;  // SDL_VIDEODRIVER, empty when unset
    std::string used_driver;   // the video driver SDL runs, empty when none
};

// The line to print in place of "window/Vulkan init failed: ...", without its line end;
// empty when the failure needs no explanation. program: the name to type.
std::string window_failure_hint(const WindowFailure& f, const std::string& program);

// The failure as this process sees it (environment and SDL's video driver).
WindowFailure current_window_failure(const std::string& error);

}  // namespace tnrx::app
