#include "app/startup/windowed_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup/input_startup.h"
#include "app/options/settings_env.h"
#include "app/options/window_size.h"

namespace tnrx::app {

int display_mode_number(const std::string& display_mode) {
    if (display_mode == "fullscreen") return 2;
    if (display_mode == "borderless") return 1;
    return 0;
}

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Neither display server is named, and SDL is not told to use a driver that needs none.
bool no_display() {
    if (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string d = driver ? driver : "";
    return d.empty() || d == "x11" || d == "wayland";
}

}  // namespace

bool open_window(const tnrx::boot::AppPaths& paths, const tnrx::boot::Settings& settings,
                 tnrx::gfx::Presenter& presenter, const std::string& program) {
    apply_settings_env(settings, false);
    input_before_window();
    const WindowSize size = window_size(settings.window_size, std::getenv("TNRX_WINDOW"));
    if (!presenter.presenter_open("Vanteo", size.width, size.height, false)) {
        // SDL's own text then names a fallback driver, which tells a user nothing.
        if (no_display())
            std::fprintf(stderr, "no display found (DISPLAY and WAYLAND_DISPLAY are unset); %s --headless runs "
                                 "without one\n",
                         program.c_str());
        std::fprintf(stderr, "window/Vulkan init failed: %s\n", presenter.error.c_str());
        return false;
    }
    std::printf("Vulkan device: %s\n", presenter.device_name().c_str());
    input_after_window(paths, presenter);
    presenter.set_fullscreen_mode(display_mode_number(settings.display_mode));
    presenter.set_sharp_scaling(settings.scaling_sharp);
    return true;
}

}  // namespace tnrx::app
