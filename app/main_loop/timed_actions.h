// Screenshots (TNRX_SHOT) and settings-page toggles (TNRX_SETTINGS_AT) at given seconds
// since the process started, for unattended runs. The lists are read once at start-up;
// each pass fires at most one shot and one toggle. Host main thread, windowed runs only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "gfx/present/presenter.h"

namespace tnrx::app {

struct TimedActionPlan {
    std::vector<double> shots;     // ascending
    std::vector<double> settings;  // ascending
    size_t next_shot = 0;
    size_t next_settings = 0;
};

struct TimedStep {
    std::optional<std::string> shot_file;  // "shot_<seconds>.bmp"
    bool toggle_settings = false;
};

// What is due at `now` seconds: each list's next time when reached (a negative time only
// uses up its place).
TimedStep next_timed_step(TimedActionPlan& plan, double now);

// The line that tells a headless run its TNRX_SHOT list takes nothing (there is no window
// to capture), without its end; empty when TNRX_SHOT is unset or empty.
std::string headless_shot_line();

// Capture requests into build/ under the development root (else the data folder) and
// the current launcher's settings toggle.
void run_timed_actions(tnrx::gfx::Presenter& presenter, const tnrx::boot::AppPaths& paths);

}  // namespace tnrx::app
