#include "app/startup/windowed_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup/input_startup.h"
#include "app/startup/window_failure.h"
#include "app/options/settings_env.h"
#include "app/options/window_size.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/settings_table.h"
#include "gfx/present/sdl_window.h"
#include "platform/env_vars.h"

namespace tnrx::app {

bool open_window(const tnrx::boot::AppPaths& paths, const tnrx::boot::Settings& settings,
                 tnrx::gfx::Presenter& presenter, const std::string& program) {
    // The exports name their setting as the source: a variable the user set has none, and
    // the Video tab shows it holding its row.
    apply_settings_env(settings, false);
    input_before_window();
    bool size_in_file = false;
    for (const auto& [key, value] : tnrx::boot::read_key_values(tnrx::boot::config_ini_path(paths)))
        size_in_file = size_in_file || key == "window_size";
    const StartSize start =
        window_size(settings.window_size, tnrx::env::value(tnrx::env::Var::window), size_in_file);
    if (!start.note.empty()) std::fprintf(stderr, "%s\n", start.note.c_str());
    // Told once the window is open: a fallback video driver without Vulkan has a display of
    // its own, whose size is no news beside the line that says the window cannot open.
    std::string fit_note;
    presenter.fit_window = [&start, &fit_note](int usable_width, int usable_height, int& width, int& height) {
        const WindowFit fit =
            fit_window_size({width, height}, usable_width, usable_height, tnrx::gfx::kMinimumWindowWidth,
                            tnrx::gfx::kMinimumWindowHeight, start.source);
        fit_note = fit.note;
        width = fit.size.width;
        height = fit.size.height;
    };
    const bool opened = presenter.presenter_open("Vanteo", start.size.width, start.size.height, false);
    presenter.fit_window = nullptr;
    if (opened && !fit_note.empty()) std::fprintf(stderr, "%s\n", fit_note.c_str());
    if (!opened) {
        // Where Vanteo can say what is missing, the library's text after it (a fallback
        // driver's name, a missing extension) would only muddle it.
        const std::string hint = window_failure_hint(current_window_failure(presenter.error), program);
        if (!hint.empty()) {
            std::fprintf(stderr, "%s\n", hint.c_str());
        } else {
            std::fprintf(stderr, "window/Vulkan init failed: %s\n", presenter.error.c_str());
        }
        return false;
    }
    std::printf("Vulkan device: %s\n", presenter.device_name().c_str());
    input_after_window(paths, presenter);
    const tnrx::boot::LiveSettings live = tnrx::boot::live_settings(settings);
    presenter.set_fullscreen_mode(live.fullscreen_mode);
    presenter.set_sharp_scaling(live.sharp_scaling);
    return true;
}

}  // namespace tnrx::app
