/*
 * Fires screenshots and settings toggles at listed times. The plan and the start time are made
 * with the program's statics, and each pass of the main loop asks next_timed_step what is due and
 * carries it out. The step itself reads no clock, so it can be run with made-up times.
 */
#include "app/main_loop/timed_actions.h"

#include <chrono>

#include "app/main_loop/current_launcher.h"
#include "app/options/settings_env.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Read with the program's statics, together with the start time.
struct TimedStart {
    TimedActionPlan plan{env_number_list(tnrx::env::Var::shot), env_number_list(tnrx::env::Var::settings_at)};
    int64_t start_ns = monotonic_ns();
};
TimedStart g_timed;

}  // namespace

TimedStep next_timed_step(TimedActionPlan& plan, double now) {
    TimedStep step;
    // One entry a call: with shots at 1 and 2 and a first call at 5, the second shot comes on the
    // next call.
    if (plan.next_shot < plan.shots.size() && now >= plan.shots[plan.next_shot]) {
        const double t = plan.shots[plan.next_shot++];
        // The fraction is cut off: a time of 12.7 gives "shot_12.bmp".
        if (t >= 0) step.shot_file = "shot_" + std::to_string(static_cast<long long>(t)) + ".bmp";
    }
    if (plan.next_settings < plan.settings.size() && now >= plan.settings[plan.next_settings]) {
        const double t = plan.settings[plan.next_settings++];
        step.toggle_settings = t >= 0;
    }
    return step;
}

std::string headless_shot_line() {
    const char* shots = tnrx::env::value(tnrx::env::Var::shot);
    if (!shots || !*shots) return {};
    return "TNRX_SHOT ignored: a --headless run has no window to capture";
}

void run_timed_actions(tnrx::gfx::Presenter& presenter, const tnrx::boot::AppPaths& paths) {
    const double now = static_cast<double>(monotonic_ns() - g_timed.start_ns) / 1e9;
    const TimedStep step = next_timed_step(g_timed.plan, now);
    if (step.shot_file) {
        const std::filesystem::path folder =
            paths.dev_root.empty() ? paths.data_dir : paths.dev_root / "build";
        presenter.request_capture((folder / *step.shot_file).string());
    }
    if (step.toggle_settings) {
        // Without a current launcher the toggle is lost, as its place in the list is already used
        // up.
        if (tnrx::boot::Launcher* launcher = current_launcher()) launcher->toggle_settings();
    }
}

}  // namespace tnrx::app
