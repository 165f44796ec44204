// The host main thread while the guest runs: it watches the exit conditions every 5 ms
// and ends the run, either normally when the guest main thread finished (with the
// guest's exit code) or at once on a frame or time limit (code 0) or, headless, on SIGINT,
// SIGTERM or SIGHUP (128 + the signal; app/main_loop/end_signals.h). The process always
// ends with _exit after flushing: guest, alarm and audio threads may still run and use
// guest memory, the OS state and the title file system, so nothing is destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "app/startup/guest_main_thread.h"
#include "boot/app_paths.h"
#include "gfx/present/presenter.h"
#include "os/thread/guest_thread_host.h"

namespace tnrx::app {

// What the launcher is told on each pass.
struct GameStatus {
    bool game_running = false;
    bool picture_recent = false;
    uint64_t pipelines_done = 0;
    uint64_t pipelines_total = 0;
    bool entry_called = false;
};

enum class EndReason { none, window_closed, seconds_limit, frames_limit };

// The reason of this pass, in priority order: quit, then the time limit, then GX2's
// exit request. A time limit of 0 or below is none.
EndReason check_end_of_run(bool quit, bool exit_requested, double time_limit, double elapsed);

// "window closed", "TNRX_EXIT_AFTER_SECONDS reached", "TNRX_EXIT_AFTER_FRAMES reached".
const char* end_reason_text(EndReason reason);

// The window title's frame rate: whole frames a second from 10 up, one decimal below (so
// that 0.4 is not shown as 0).
std::string frame_rate_text(double frames_per_second);

// Whether a span of `since` seconds that saw `frames` frames measures the rate: at least
// half a second, and 5 frames or 4 s, so that a slow run is not told as 0 or 2 by turns.
bool frame_rate_span_done(uint32_t frames, double since);

// Whether the five-second span of elapsed differs from that of the last title update,
// since seconds ago: the profiler then prints an "fps:" line.
bool fps_span_changed(double elapsed, double since);

// TNRX_EXIT_AFTER_SECONDS (strtod in the C locale), 0 when unset.
double exit_after_seconds();

// TNRX_EXIT_AFTER_FRAMES as a decimal number, 0 (no limit) when unset or no number; a
// number past 32 bits is the largest limit.
uint32_t exit_after_frames();

// What a windowed run's loop works with: the window's events, the launcher overlay
// (the current launcher), the frame-rate title and the timed actions.
struct WindowedLoop {
    tnrx::gfx::Presenter* presenter = nullptr;
    const tnrx::boot::AppPaths* paths = nullptr;
};

// Runs the loop until the run ends, then ends the process. Headless (windowed null): no
// window events, no launcher, the frame-rate title only while the profiler samples.
[[noreturn]] void run_host_main_loop(GuestRunFlags& flags, tnrx::os::HostThread& guest_main,
                                     const WindowedLoop* windowed = nullptr);

}  // namespace tnrx::app
