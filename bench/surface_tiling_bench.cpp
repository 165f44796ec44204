// Detile and retile GB/s of a 1280x720 32-bit surface in 2D thin1 tiling, beside memcpy of
// the same bytes measured in the same run; each reports its ratio to memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfx/surface/tiling.h"

namespace {

const tnrx::gfx::TileShape kShape{1280, 720, 32, 4, 1280, 0, 0};
constexpr size_t kBytes = size_t(1280) * 720 * 4;
double g_memcpy_rate = 0;

void report(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> a(kBytes, 1), b(kBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_Detile(benchmark::State& state) {
    std::vector<uint8_t> tiled(kBytes, 1), linear(kBytes);
    tnrx::gfx::tile_offsets(kShape);  // the table is built once per shape, outside the timing
    for (auto _ : state) {
        tnrx::gfx::detile_surface(tiled.data(), linear.data(), kShape);
        benchmark::DoNotOptimize(linear.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_Retile(benchmark::State& state) {
    std::vector<uint8_t> tiled(kBytes), linear(kBytes, 1);
    tnrx::gfx::tile_offsets(kShape);
    for (auto _ : state) {
        tnrx::gfx::retile_surface(linear.data(), tiled.data(), kShape);
        benchmark::DoNotOptimize(tiled.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// Prints each tiling rate as a share of the memcpy rate of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const double rate = seconds > 0 ? kBytes / seconds / 1e9 : 0;
            const std::string name = run.benchmark_name();
            if (name.find("Memcpy") != std::string::npos) {
                g_memcpy_rate = rate;
                std::printf("memcpy: %.2f GB/s\n", rate);
            } else if (g_memcpy_rate > 0) {
                std::printf("%s: %.2f GB/s, %.2f of memcpy (goal at least 0.5)\n", name.c_str(), rate,
                            rate / g_memcpy_rate);
            }
        }
    }
};

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Detile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Retile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
