// The CPU time of one pass of guest memory's write-watch thread over an idle list (nothing
// written between passes, the case of every frame whose textures stay put), against a
// thread that queries the system on every pass: the same queries over the same ranges, the
// stamps and the same 500 us sleep. Both are read from the threads' scheduler
// statistics over a few hundred passes. A thread that only sleeps 500 us at a time shows the
// floor that the pass rhythm costs by itself, waiting in each of three ways.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"
#include "runtime/memory/guest_memory.h"

using namespace tnrx;

using namespace tnrx::platform;

namespace {

constexpr int kPasses = 300;

// A texture cache's merged ranges: 12 ranges of 1 MiB spread over 64 MiB.
std::vector<GuestRange> idle_ranges() {
    std::vector<GuestRange> ranges;
    for (uint32_t i = 0; i < 12; ++i) ranges.push_back({0x20000000u + i * 0x500000u, 0x100000u});
    return ranges;
}

// Nanoseconds on a CPU of thread tid of this process.
double thread_cpu_ns(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

pid_t thread_named(const std::string& comm) {
    DIR* d = opendir("/proc/self/task");
    pid_t found = 0;
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        if (std::getline(in, name) && name == comm) found = std::atoi(e->d_name);
    }
    if (d) closedir(d);
    return found;
}

void BM_WatchThreadPass(benchmark::State& state) {
    GuestMemory memory;
    const std::vector<GuestRange> ranges = idle_ranges();
    for (const GuestRange& r : ranges)
        if (!memory.commit_guest_range(r.address, r.size)) return state.SkipWithError("cannot commit");
    for (const GuestRange& r : ranges)
        for (uint32_t o = 0; o < r.size; o += kPageSize) memory.base[r.address + o] = 1;  // populated
    memory.track_guest_writes(ranges);
    auto wait_passes = [&](uint64_t n) {
        const uint64_t target = memory.watch_passes.load() + n;
        while (memory.watch_passes.load() < target) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    wait_passes(3);
    const pid_t tid = thread_named("guest memory wr");
    if (!tid) return state.SkipWithError("no write-watch thread");
    for (auto _ : state) {
        const uint64_t passes = memory.watch_passes.load();
        const double cpu = thread_cpu_ns(tid);
        wait_passes(kPasses);
        state.SetIterationTime((thread_cpu_ns(tid) - cpu) / 1e9 /
                               double(memory.watch_passes.load() - passes));
    }
}
BENCHMARK(BM_WatchThreadPass)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QueryStampSleep(benchmark::State& state) {
    auto space = AddressSpace::reserve(1ull << 32, 1 << 20);
    const std::vector<GuestRange> ranges = idle_ranges();
    if (!space) return state.SkipWithError("cannot reserve");
    for (const GuestRange& r : ranges) {
        if (!space->commit(r.address, r.size)) return state.SkipWithError("cannot commit");
        for (uint32_t o = 0; o < r.size; o += kPageSize) space->base()[r.address + o] = 1;
    }
    auto tracker = create_write_tracker(*space);
    if (!tracker) return state.SkipWithError("no write tracker here");
    std::unique_ptr<std::atomic<uint32_t>[]> generations(new std::atomic<uint32_t>[1u << 20]());
    std::atomic<uint64_t> passes{0};
    std::atomic<bool> stop{false};
    std::atomic<pid_t> tid{0};
    std::thread query([&] {
        tid.store(static_cast<pid_t>(gettid()));
        std::vector<uint32_t> pages;
        uint32_t g = 0;
        while (!stop.load()) {
            ++g;
            for (const GuestRange& r : ranges) {
                pages.clear();
                tracker->collect(r.address, r.size, pages);
                for (uint32_t p : pages) generations[p].store(g, std::memory_order_relaxed);
            }
            passes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    auto wait_passes = [&](uint64_t n) {
        const uint64_t target = passes.load() + n;
        while (passes.load() < target) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    wait_passes(3);
    for (auto _ : state) {
        const uint64_t before = passes.load();
        const double cpu = thread_cpu_ns(tid.load());
        wait_passes(kPasses);
        state.SetIterationTime((thread_cpu_ns(tid.load()) - cpu) / 1e9 / double(passes.load() - before));
    }
    stop.store(true);
    query.join();
}
BENCHMARK(BM_QueryStampSleep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The ways a thread can wait 500 us between passes. The watch uses the relative sleep; an
// absolute deadline set after the pass gives the same pause, and a periodic timer would
// shorten the pause by the pass's length.
enum class Wait { relative_sleep, absolute_deadline, periodic_timer };

void BM_SleepOnly(benchmark::State& state) {
    const auto wait = static_cast<Wait>(state.range(0));
    std::atomic<uint64_t> passes{0};
    std::atomic<bool> stop{false};
    std::atomic<pid_t> tid{0};
    std::thread sleeper([&] {
        tid.store(static_cast<pid_t>(gettid()));
        int timer = -1;
        if (wait == Wait::periodic_timer) {
            timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
            const itimerspec every{{0, 500000}, {0, 500000}};
            timerfd_settime(timer, 0, &every, nullptr);
        }
        while (!stop.load()) {
            passes.fetch_add(1);
            if (wait == Wait::relative_sleep) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            } else if (wait == Wait::absolute_deadline) {
                timespec t;
                clock_gettime(CLOCK_MONOTONIC, &t);
                t.tv_nsec += 500000;
                if (t.tv_nsec >= 1000000000) {
                    t.tv_nsec -= 1000000000;
                    ++t.tv_sec;
                }
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
                }
            } else {
                uint64_t expirations = 0;
                if (read(timer, &expirations, sizeof expirations) < 0) break;
            }
        }
        if (timer >= 0) close(timer);
    });
    while (passes.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        const uint64_t before = passes.load();
        const double cpu = thread_cpu_ns(tid.load());
        while (passes.load() < before + kPasses) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.SetIterationTime((thread_cpu_ns(tid.load()) - cpu) / 1e9 / double(passes.load() - before));
    }
    stop.store(true);
    sleeper.join();
}
BENCHMARK(BM_SleepOnly)
    ->Arg(int(Wait::relative_sleep))
    ->Arg(int(Wait::absolute_deadline))
    ->Arg(int(Wait::periodic_timer))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter(
        std::vector<tnrx::bench::Ratio>{{"BM_WatchThreadPass", "BM_QueryStampSleep"},
                                        {"BM_QueryStampSleep", "BM_SleepOnly/0"},
                                        {"BM_SleepOnly/1", "BM_SleepOnly/0"},
                                        {"BM_SleepOnly/2", "BM_SleepOnly/0"}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
