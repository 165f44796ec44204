// Detile and retile of a 1280x720 32-bit surface in 2D thin1 tiling, beside memcpy of the
// same bytes measured in the same run. Every pass starts cold: both buffers are flushed
// from the caches (outside the timing) before it, as a surface the game wrote a frame ago
// would be. The tiling passes build nothing outside the timer; a shape's first use is
// timed on its own, one pass each on a shape not seen before.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/surface/tiling.h"

namespace {

const tnrx::gfx::TileShape kShape{1280, 720, 32, 4, 1280, 0, 0};
constexpr size_t kBytes = size_t(1280) * 720 * 4;

void flush(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); i += 64) _mm_clflush(a.data() + i);
    for (size_t i = 0; i < b.size(); i += 64) _mm_clflush(b.data() + i);
    _mm_mfence();
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_MemcpyCold(benchmark::State& state) {
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
    for (auto _ : state) {
        state.PauseTiming();
        flush(a, b);
        state.ResumeTiming();
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_DetileCold(benchmark::State& state) {
    std::vector<uint8_t> tiled(kBytes, 1), linear(kBytes, 2);
    for (auto _ : state) {
        state.PauseTiming();
        flush(tiled, linear);
        state.ResumeTiming();
        tnrx::gfx::detile_surface(tiled.data(), linear.data(), kShape);
        benchmark::DoNotOptimize(linear.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_RetileCold(benchmark::State& state) {
    std::vector<uint8_t> tiled(kBytes, 2), linear(kBytes, 1);
    for (auto _ : state) {
        state.PauseTiming();
        flush(tiled, linear);
        state.ResumeTiming();
        tnrx::gfx::retile_surface(linear.data(), tiled.data(), kShape);
        benchmark::DoNotOptimize(tiled.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// One cold pass over a shape never detiled before: 1280 wide, a height not used yet (at
// most the 720 rows the buffers hold).
void BM_DetileNewShapeCold(benchmark::State& state) {
    static uint32_t next_height = 720;
    std::vector<uint8_t> tiled(kBytes, 1), linear(kBytes, 2);
    for (auto _ : state) {
        state.PauseTiming();
        flush(tiled, linear);
        const tnrx::gfx::TileShape shape{1280, next_height, 32, 4, 1280, 0, 0};
        next_height = next_height > 400 ? next_height - 16 : 720;
        state.ResumeTiming();
        tnrx::gfx::detile_surface(tiled.data(), linear.data(), shape);
        benchmark::DoNotOptimize(linear.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_MemcpyCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetileCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RetileCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetileNewShapeCold)->Iterations(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter({{"BM_DetileCold", "BM_MemcpyCold", true},
                                          {"BM_RetileCold", "BM_MemcpyCold", true},
                                          {"BM_DetileNewShapeCold", "BM_MemcpyCold", true}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
