// What all GX2 handlers share: the renderer, the GX2 lock, the counters and clocks, the
// per-frame lists and the CPU TV image, pacing, its two frame clocks and the frames to
// dump. Fields marked "lock" are touched only under the GX2 lock; set-up fields are
// written by gx2_setup before any guest thread runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/renderer.h"
#include "runtime/hle/module_state.h"

namespace tnrx::gfx {

int64_t gx2_now_ns();

// A frame clock: each wait moves the deadline on by one period (from the first call's time)
// and sleeps until it; a deadline that fell behind is brought up to now. Any thread.
class FrameDeadline {
public:
    void wait(int64_t period_ns);

private:
    std::mutex mutex_;
    int64_t deadline_ = 0;
    bool started_ = false;
};

struct Gx2Globals {
    std::unique_ptr<Renderer> renderer;  // null: CPU surface paths, draws not rendered
    std::mutex mutex;                    // the GX2 lock
    double frame_pacing = 0;             // <0 unlimited, 0 swap interval, >0 frames per second
    std::atomic<uint32_t> swap_interval{1};
    bool watch_targets = false;
    std::set<uint32_t> frame_dump_set;  // lock (after set-up)
    int64_t start_time = gx2_now_ns();  // steady clock ns when built (at static initialisation)
    std::atomic<uint64_t> timestamp{0};
    std::atomic<uint32_t> swap_count{0};
    std::atomic<uint64_t> draws{0}, clears{0}, surface_copies{0}, replayed_cmds{0};
    std::atomic<uint64_t> cpu_clear_ns{0}, cpu_copy_ns{0}, cpu_scan_out_ns{0};
    // lock:
    std::vector<DrawSummary> frame_draws, last_frame_draws;
    std::vector<std::string> frame_log, last_frame_log;
    std::vector<uint8_t> cpu_tv_image;  // RGBA8, rows top first
    uint32_t cpu_tv_width = 0, cpu_tv_height = 0;
    std::string last_draw_dump;
    FrameDeadline pacing_deadline;  // the frame boundary's
    FrameDeadline vsync_deadline;   // GX2WaitForVsync's own
};

// Built at static initialisation, so that the GPU time counts from the process start.
extern constinit ModuleState<Gx2Globals> gx2_globals;
inline Gx2Globals& gx2() { return gx2_globals.get(); }

// True while the calling thread holds the GX2 lock.
bool gx2_lock_held();

// The GX2 lock, re-entrant per thread: a thread that already holds it neither locks nor
// unlocks. Released on every way out.
class Gx2Lock {
    bool taken_ = false;

public:
    Gx2Lock();
    ~Gx2Lock();
    Gx2Lock(const Gx2Lock&) = delete;
    Gx2Lock& operator=(const Gx2Lock&) = delete;
};

// Ticks of 62,156,250 per second since the GX2 globals were initialised.
uint64_t gx2_gpu_time();

}  // namespace tnrx::gfx
