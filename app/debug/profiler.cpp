#include "app/debug/profiler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/debug/profile_report.h"
#include "platform/executable_path.h"
#include "platform/symbol_lookup.h"
#include "platform/thread_name.h"
#include "platform/thread_sampler.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

using Clock = std::chrono::steady_clock;

struct Profiler {
    std::atomic<bool> active{false};
    std::thread sampler;
    Clock::time_point start;
    ImageRange image;
    std::vector<std::unique_ptr<ProfileThread>> threads;  // owned by the sampler while it runs
};

Profiler& profiler() {
    // Never destroyed: an immediate end leaves the process without running destructors,
    // a normal end joins the sampler first.
    static Profiler* p = new Profiler;
    return *p;
}

void refresh_threads(Profiler& p, pid_t self) {
    for (pid_t tid : tnrx::platform::list_process_threads()) {
        if (tid == self) continue;
        const bool listed =
            std::any_of(p.threads.begin(), p.threads.end(), [tid](const auto& t) { return t->tid == tid; });
        if (listed) continue;
        auto t = std::make_unique<ProfileThread>();
        t->tid = tid;
        p.threads.push_back(std::move(t));
    }
    // Names are kept here: the registry forgets a thread when it ends. Threads that block
    // the signal (a driver's worker threads) would cost a timeout each per pass and starve
    // the sampling of every other thread.
    for (auto& t : p.threads) {
        if (t->name.empty()) t->name = tnrx::platform::thread_name_of(t->tid);
        t->blocks_sampling = tnrx::platform::thread_blocks_sampling(t->tid);
    }
}

void sampler_loop(Profiler& p) {
    set_thread_name("profiler sampler");
    const pid_t self = tnrx::platform::current_thread_id();
    Clock::time_point last_refresh{};
    bool first = true;
    tnrx::platform::StackSample sample;
    while (p.active.load()) {
        const Clock::time_point now = Clock::now();
        if (first || now - last_refresh > std::chrono::milliseconds(200)) {
            refresh_threads(p, self);
            last_refresh = now;
            first = false;
        }
        for (auto& t : p.threads) {
            if (t->blocks_sampling) continue;
            // The analysis runs here, after the sampled thread went on.
            if (tnrx::platform::sample_thread(t->tid, sample))
                add_profile_sample(*t, sample.frames, sample.count, p.image);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool profile_requested() { return tnrx::env::on(tnrx::env::Var::profile); }

}  // namespace

void start_profiler() {
    Profiler& p = profiler();
    if (!profile_requested() || p.active.load()) return;
    if (!tnrx::platform::install_thread_sampling()) {
        std::fprintf(stderr, "profiler: cannot install the sampling signal\n");
        return;
    }
    tnrx::platform::main_program_range(&p.image.start, &p.image.end);
    p.start = Clock::now();
    p.active.store(true);
    p.sampler = std::thread(sampler_loop, std::ref(p));
    std::printf("profiler: sampling all threads (~1 kHz)\n");
}

bool profiler_active() { return profiler().active.load(); }

void print_profile() {
    Profiler& p = profiler();
    if (!p.active.exchange(false)) return;
    p.sampler.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - p.start).count();
    for (auto& t : p.threads) {
        if (t->name.empty()) t->name = tnrx::platform::thread_name_of(t->tid);
    }
    std::vector<ProfileThread> threads;
    threads.reserve(p.threads.size());
    for (auto& t : p.threads) threads.push_back(std::move(*t));
    p.threads.clear();
    // The report names the program's file as the image.
    const std::string image =
        tnrx::platform::executable_path(program_invocation_short_name).filename().string();
    const std::string report = profile_report(threads, seconds, image);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tnrx::app
