#include "os/audio/ax_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "os/audio/ax_mix.h"
#include "os/audio/ax_output.h"
#include "os/audio/ax_voice.h"
#include "os/audio/ax_voice_log.h"
#include "os/thread/guest_exit.h"
#include "os/thread/guest_thread_host.h"
#include "platform/fault_dispatch.h"
#include "platform/thread_name.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kCallbackStack = 0x63FEFFE0;
constexpr uint32_t kQueueLimit = 5120;  // bytes queued on the device before the mixer waits
constexpr int64_t kFrameNs = 3'000'000;

// The newest audio thread and its generation; each new thread joins the one before it.
struct AxThreadState {
    std::mutex mutex;
    std::shared_ptr<HostThread> thread;
    std::atomic<uint32_t> generation{0};
};
// Process-wide, never renewed: AXInit and AXQuit start and end the process's one mixer.
constinit ModuleState<AxThreadState> ax_thread_module;
AxThreadState& ax_threads() { return ax_thread_module.get(); }

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps until the clock reaches deadline, in whole milliseconds rounded up, each wait at
// most a day.
void sleep_until_ns(int64_t deadline) {
    constexpr int64_t kDayMs = 86'400'000;
    for (int64_t left = deadline - now_ns(); left > 0; left = deadline - now_ns()) {
        const int64_t ms = std::min<int64_t>((left + 999'999) / 1'000'000, kDayMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool keep_running(uint32_t generation) {
    return ax_voice_state().ax_running.load() && ax_threads().generation.load() == generation;
}

}  // namespace

void ax_mix_pass(uint8_t* mem) {
    float channels[6][kAxFrameSamples];
    uint8_t bytes[kAxFrameBytes];
    const uint32_t callback = ax_mix_voices(mem, channels, ax_output().ax_log_enabled);
    ax_downmix(channels, bytes);
    ax_output_frame(bytes);
    if (callback == 0) return;
    GuestContext ctx{};
    ctx.r[1] = kCallbackStack;
    run_guest_code([&] { call_guest(&ctx, mem, callback); });
}

void ax_mix_thread(uint32_t generation) {
    uint8_t* mem = hle_state()->memory->base;
    int64_t deadline = now_ns();
    while (keep_running(generation)) {
        if (ax_output().ax_stream != 0) {
            if (ax_queued_bytes() >= kQueueLimit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        } else {
            deadline += kFrameNs;
            sleep_until_ns(deadline);
        }
        ax_mix_pass(mem);
    }
}

void ax_start_mixer() {
    std::atomic<bool>& running = ax_voice_state().ax_running;
    if (running.exchange(true)) return;
    AxThreadState& t = ax_threads();
    std::lock_guard lock(t.mutex);
    const uint32_t generation = t.generation.fetch_add(1) + 1;
    std::shared_ptr<HostThread> previous = std::move(t.thread);
    t.thread = std::make_shared<HostThread>();
    const bool started = t.thread->start([previous = std::move(previous), generation]() mutable {
        set_thread_name("AX audio mixer");
        tnrx::platform::install_fault_stack();
        if (previous) previous->join();
        previous.reset();
        try {
            ax_mix_thread(generation);
        } catch (const std::exception& e) {
            // A host-side failure in guest code run by the callback (the HLE object area
            // exhausted) ends the run with a message, as on a guest thread.
            std::fprintf(stderr, "audio thread stopped: %s\n", e.what());
            end_process(2);
        }
    });
    if (!started) {
        std::fprintf(stderr, "audio: cannot start the audio thread\n");
        running.exchange(false);
    }
}

void ax_end_mixer() {
    ax_voice_state().ax_running.exchange(false);
    AxThreadState& t = ax_threads();
    std::shared_ptr<HostThread> newest;
    {
        std::lock_guard lock(t.mutex);
        newest = std::move(t.thread);
    }
    // The newest thread joins the one before it first, so after this none is left.
    if (newest) newest->join();
}

}  // namespace tnrx::os
