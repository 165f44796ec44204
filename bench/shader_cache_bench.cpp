// Builds a shader cache of generated small shaders into an empty folder (as a first
// install does) for 100, 400 and 1600 shaders at 1, 2, 4 and all workers, and prints each
// speed-up over one worker (ratio of medians of interleaved runs) beside its natural limit,
// the number of workers (capped at the hardware threads), and how many cores the build had
// (its processor time over its wall time) with its processor time per build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "bench/bench_report.h"
#include "latte/cache/shader_cache.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/latte/cache/shader_cache_fixtures.h"

namespace {

using namespace tnrx::latte;

constexpr int kCounts[] = {100, 400, 1600};

const test::MemoryContent& content(int shaders) {
    static std::map<int, test::MemoryContent> made;
    auto it = made.find(shaders);
    if (it == made.end()) it = made.emplace(shaders, test::many_shaders(shaders)).first;
    return it->second;
}

double process_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

unsigned all_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

// Arguments: shaders, workers (0: all hardware threads).
void BM_Build(benchmark::State& state) {
    const int shaders = static_cast<int>(state.range(0));
    const unsigned workers = state.range(1) == 0 ? all_workers() : static_cast<unsigned>(state.range(1));
    TempFolder dir;
    const ContentReader reader = content(shaders).reader();
    int round = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const std::filesystem::path folder = dir.path() / std::to_string(round++);
        const double c0 = process_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        const ShaderCacheBuild b = build_shader_cache_with_threads(reader, folder, "translator 2 game x\n",
                                                                   nullptr, false, false, workers);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += process_cpu_seconds() - c0;
        if (b.written != shaders) state.SkipWithError("not every shader was written");
    }
    state.counters["shaders/s"] =
        benchmark::Counter(static_cast<double>(shaders) * state.iterations(), benchmark::Counter::kIsRate);
    // Processor time over wall time: how many cores the build actually had. Below the worker
    // count, the build waited for processors (other load) or for its own serial parts.
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
    state.counters["cpu_ms"] = 1000 * cpu / std::max<double>(1, static_cast<double>(state.iterations()));
}

const long kWorkers[] = {1, 2, 4, 0};

std::string name(int shaders, long workers) {
    return "BM_Build/" + std::to_string(shaders) + "/" + std::to_string(workers);
}

}  // namespace

int main(int argc, char** argv) {
    {
        // The compiler's process-wide set-up happens once, outside the measured runs.
        TempFolder warm;
        build_shader_cache_with_threads(content(100).reader(), warm.path(), "x\n", nullptr, false, false, 1);
    }
    std::vector<tnrx::bench::Ratio> ratios;
    for (int shaders : kCounts) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark("BM_Build", BM_Build);
        for (long workers : kWorkers) {
            b->Args({shaders, workers});
            if (workers != 1) ratios.push_back({name(shaders, workers), name(shaders, 1), true});
        }
        b->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    tnrx::bench::MedianReporter reporter(ratios);
    const bool ran = tnrx::bench::run_benchmarks(argc, argv, reporter);
    std::printf("\n%8s %8s %12s %9s %9s %12s %11s %12s\n", "shaders", "workers", "shaders/s", "speed-up",
                "limit", "of limit", "cores busy", "cpu ms/build");
    for (int shaders : kCounts) {
        const double one = reporter.median_ns(name(shaders, 1));
        for (long workers : kWorkers) {
            const double t = reporter.median_ns(name(shaders, workers));
            if (!(t > 0) || !(one > 0)) continue;
            const long threads = workers == 0 ? long(all_workers()) : workers;
            const double limit = static_cast<double>(std::min<long>(threads, all_workers()));
            const std::string n = name(shaders, workers);
            std::printf("%8d %8ld %12.0f %8.2fx %8.0fx %11.2f %11.1f %12.0f\n", shaders, threads,
                        shaders * 1e9 / t, one / t, limit, one / t / limit,
                        reporter.median_counter(n, "cores_busy"), reporter.median_counter(n, "cpu_ms"));
        }
    }
    return ran ? 0 : 1;
}
