#include "app/startup/window_failure.h"

#include <SDL.h>

#include <cstdlib>

namespace tnrx::app {
namespace {

bool screen_driver(const std::string& d) { return d.empty() || d == "x11" || d == "wayland"; }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::string window_failure_hint(const WindowFailure& f, const std::string& program) {
    const std::string headless = "; " + program + " --headless runs without one";
    // A driver without a screen asked for on purpose fails as asked.
    if (!screen_driver(f.asked_driver)) return {};
    if (f.display.empty() && f.wayland.empty())
        return "no display found (DISPLAY and WAYLAND_DISPLAY are unset)" + headless;
    // SDL moved on to a driver without a screen, or found none: the named display is not there.
    if (!screen_driver(f.used_driver) || (f.used_driver.empty() && f.error.starts_with("SDL_Init: "))) {
        std::string named;
        if (!f.display.empty()) named = "DISPLAY=" + f.display;
        if (!f.wayland.empty())
            named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + f.wayland;
        return "no display could be opened (" + named + ")" + headless;
    }
    // The loader is there but lists no driver's extensions, or the loader itself is missing.
    if (contains(f.error, "VK_KHR_surface") || contains(f.error, "libvulkan") ||
        f.error == "vkCreateInstance failed")
        return "no Vulkan driver found: install your GPU's Vulkan driver, or mesa-vulkan-drivers for a "
               "software one";
    return {};
}

WindowFailure current_window_failure(const std::string& error) {
    const char* used = SDL_GetCurrentVideoDriver();
    return {error, env("DISPLAY"), env("WAYLAND_DISPLAY"), env("SDL_VIDEODRIVER"), used ? used : ""};
}

}  // namespace tnrx::app
