/*
 * Keeps a run going in passes about 5 ms apart and picks the way it ends. Each pass first looks
 * whether the guest finished, then in a windowed run serves the window, the launcher and the timed
 * actions, then measures the frame rate and checks signals and limits. The rate and limit
 * decisions are functions of plain numbers; the loop holds the clock and counters they are fed
 * with. Neither way out returns: normal_end waits for the guest main thread, immediate_end does
 * not.
 */
#include "app/main_loop/host_main_loop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "app/debug/memory_peek.h"
#include "app/debug/profiler.h"
#include "app/debug/read_watch.h"
#include "app/main_loop/current_launcher.h"
#include "app/main_loop/end_signals.h"
#include "app/main_loop/soak_report.h"
#include "app/debug/import_trace.h"
#include "app/main_loop/timed_actions.h"
#include "gfx/gx2/gx2.h"
#include "input/devices/events.h"
#include "input/input_overlay.h"
#include "input/pad/pad.h"
#include "os/thread/guest_exit.h"
#include "os/thread/guest_thread.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"
#include "platform/gone_reader.h"

namespace tnrx::app {
namespace {

// Steady clock: a change of the system's date neither brings a time limit forward nor delays it.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// what: the reason's text, or the signal's "SIG... received".
[[noreturn]] void immediate_end(const char* what, double elapsed, int code) {
    HleOsState* os = hle_state();
    // With an interval set, this prints even between two multiples of it, so the soak lines close
    // with the state at the end.
    soak_report(os->frame_count.load(), true);
    // A signal's line is told once: a forced end tells it itself when nobody did.
    if (end_signal() == 0 || take_end_signal_line())
        std::printf("%s after %u frames (GX2SwapScanBuffers) in %.1f s\n", what, os->frame_count.load(),
                    elapsed);
    print_run_reports();
    tnrx::gfx::gx2_print_statistics();
    // Saved on both ways out, as the process ends without running destructors that could do it
    // later.
    tnrx::gfx::gx2_save_pipeline_cache();
    if (os->trace) tnrx::os::dump_guest_threads();
    if (const GuestMemory* memory = guest_memory()) peek_guest_memory(*memory);
    tnrx::os::end_process(code);
}

[[noreturn]] void normal_end(GuestRunFlags& flags, tnrx::os::HostThread& guest_main) {
    // Joined first, so that the exit code below is read after the thread has done its last work.
    guest_main.join();
    tnrx::gfx::gx2_save_pipeline_cache();
    print_run_reports();
    tnrx::os::end_process(flags.exit_code.load());
}

}  // namespace

std::string frame_rate_text(double frames_per_second) {
    char text[32];
    // One decimal would round 9.95 and above up to "10.0", so the switch lies there: 9.94 gives
    // "9.9 FPS", 9.96 gives "10 FPS".
    std::snprintf(text, sizeof(text), frames_per_second >= 9.95 ? "%.0f FPS" : "%.1f FPS", frames_per_second);
    return text;
}

bool frame_rate_span_done(uint32_t frames, double since) {
    // At 60 frames a second the half second decides, with about 30 frames; at 2 a second the fifth
    // frame does, after about 2.5 s; at 0.5 a second the 4 s do, with 2 frames.
    return since >= 0.5 && (frames >= 5 || since >= 4);
}

bool fps_span_changed(double elapsed, double since) {
    // elapsed - since is the time of the last update. With elapsed 10.2 and since 0.5 the spans
    // are 2 and 1, so it changed; with 10.8 and 0.5 both are 2.
    return static_cast<long long>(elapsed / 5) != static_cast<long long>((elapsed - since) / 5);
}

EndReason check_end_of_run(bool quit, bool exit_requested, double time_limit, double elapsed) {
    // An elapsed time equal to the limit counts as reached.
    const bool limit_hit = time_limit > 0 && !(time_limit > elapsed);
    if (quit) return EndReason::window_closed;
    if (limit_hit) return EndReason::seconds_limit;
    if (exit_requested) return EndReason::frames_limit;
    return EndReason::none;
}

const char* end_reason_text(EndReason reason) {
    switch (reason) {
        case EndReason::window_closed: return "window closed";
        case EndReason::seconds_limit: return "TNRX_EXIT_AFTER_SECONDS reached";
        case EndReason::frames_limit: return "TNRX_EXIT_AFTER_FRAMES reached";
        case EndReason::none: break;
    }
    return "";
}

double exit_after_seconds() { return tnrx::env::real(tnrx::env::Var::exit_after_seconds); }

uint32_t exit_after_frames() { return tnrx::env::u32(tnrx::env::Var::exit_after_frames, 10); }

void run_host_main_loop(GuestRunFlags& flags, tnrx::os::HostThread& guest_main,
                        const WindowedLoop* windowed) {
    // The time limit counts from here, not from the process start as the timed actions do.
    const int64_t t0 = now_ns();
    const double time_limit = exit_after_seconds();
    HleOsState* os = hle_state();
    // A headless run has no title to show; the profiler keeps its frame-rate lines.
    const bool title_kept = windowed || profiler_active();
    int64_t last_title = t0;
    int64_t last_black = t0;
    uint32_t frames_at_title = 0;
    loop_ends_on_signals();
    for (;;) {
        // Looked at before signals and limits: a guest that finished by itself ends the run with
        // its own exit code even when a limit is reached in the same pass.
        if (flags.finished.load()) normal_end(flags, guest_main);
        bool quit = windowed && !windowed->presenter->pump_events();
        if (tnrx::boot::Launcher* launcher = windowed ? current_launcher() : nullptr) {
            tnrx::gfx::Presenter& presenter = *windowed->presenter;
            const bool recent = presenter.game_picture_shown_within(250);
            const bool keep = launcher->frame({true, recent, flags.pipelines_done.load(),
                                               flags.pipelines_total.load(), flags.entry_called.load()});
            // Without game pictures, black frames keep the open launcher drawn.
            if (!recent && launcher->captures_input() && now_ns() - last_black > 15'000'000) {
                // At least 15 ms lie between two black frames, so the 5 ms passes do not each
                // present one.
                presenter.present_color(0, 0, 0);
                last_black = now_ns();
            }
            tnrx::input::set_menu_open(launcher->captures_input());
            quit = quit || !keep;
        }
        if (windowed) run_timed_actions(*windowed->presenter, *windowed->paths);
        // One reading serves both elapsed and since, so that their difference is exactly the time
        // of the last title update.
        const int64_t now = now_ns();
        const double elapsed = static_cast<double>(now - t0) / 1e9;
        const double since = static_cast<double>(now - last_title) / 1e9;
        const uint32_t frames = os->frame_count.load();
        // The unsigned difference stays right when the frame count wraps past 32 bits.
        if (title_kept && frame_rate_span_done(frames - frames_at_title, since)) {
            const std::string text = frame_rate_text((frames - frames_at_title) / since);
            if (windowed) tnrx::input::set_title_status(text);
            if (profiler_active() && fps_span_changed(elapsed, since))
                std::printf("fps: %5.1f s  %s\n", elapsed, text.c_str());
            // Time and count move on together; the next rate covers only the frames of its own
            // span.
            last_title = now;
            frames_at_title = frames;
        }
        // A windowed run watches SIGHUP only, and takes it as SDL takes SIGINT and SIGTERM.
        const int signo = end_signal();
        // Comes before the limits, so a signal decides the exit code: SIGINT (2) gives 130,
        // SIGTERM (15) gives 143.
        if (signo != 0 && !windowed) {
            const std::string what = std::string(end_signal_name(signo)) + " received";
            immediate_end(what.c_str(), elapsed, 128 + signo);
        }
        // A signal still set here belongs to a windowed run; it counts as quit and ends with code
        // 0.
        const EndReason reason =
            check_end_of_run(quit || signo != 0, os->exit_requested.load(), time_limit, elapsed);
        if (reason != EndReason::none) immediate_end(end_reason_text(reason), elapsed, 0);
        // Without a window only its rumble step runs.
        tnrx::input::update_input_overlay();
        rearm_read_watch();
        soak_report(os->frame_count.load());
        tnrx::platform::tell_gone_readers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tnrx::app
