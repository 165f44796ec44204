// Detile and retile of a 1280x720 32-bit surface in 2D thin1 tiling, beside memcpy of the
// same bytes measured in the same run. Every pass starts cold: both buffers are flushed
// from the caches (outside the timing) before it, as a surface the game wrote a frame ago
// would be. The tiling passes build nothing outside the timer; a shape's first use is
// timed on its own, one pass each on a shape not seen before. Before timing, the bytes the
// passes move are checked against the element-by-element reference addressing.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/surface/tiling.h"
#include "tests/gfx/tiling_reference.h"

namespace {

const tnrx::gfx::TileShape kShape{1280, 720, 32, 4, 1280, 0, 0};
constexpr size_t kBytes = size_t(1280) * 720 * 4;

// A page-aligned buffer, as guest memory and the renderer's staging memory are.
struct Buffer {
    explicit Buffer(uint8_t fill) : bytes(static_cast<uint8_t*>(std::aligned_alloc(4096, kBytes))) {
        std::memset(bytes, fill, kBytes);
    }
    ~Buffer() { std::free(bytes); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* data() const { return bytes; }
    size_t size() const { return kBytes; }
    uint8_t* bytes;
};

void flush(const Buffer& a, const Buffer& b) {
    for (size_t i = 0; i < a.size(); i += 64) _mm_clflush(a.data() + i);
    for (size_t i = 0; i < b.size(); i += 64) _mm_clflush(b.data() + i);
    _mm_mfence();
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_MemcpyCold(benchmark::State& state) {
    Buffer a(1), b(2);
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
    Buffer tiled(1), linear(2);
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
    Buffer tiled(2), linear(1);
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
    Buffer tiled(1), linear(2);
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

// Whether detile and retile of the timed shape move the bytes the reference tables move.
bool passes_match_the_reference() {
    const std::vector<uint32_t> table = tnrx::test::tile_offsets(kShape);
    if (table.size() * 4 != kBytes) return false;
    Buffer tiled(0), linear(0), back(0);
    for (size_t i = 0; i < kBytes; ++i) tiled.data()[i] = uint8_t(i * 7 + (i >> 11));
    std::vector<uint8_t> want(kBytes);
    tnrx::test::gather_elements(tiled.data(), want.data(), table, 4);
    tnrx::gfx::detile_surface(tiled.data(), linear.data(), kShape);
    tnrx::gfx::retile_surface(linear.data(), back.data(), kShape);
    return std::memcmp(linear.data(), want.data(), kBytes) == 0 &&
           std::memcmp(back.data(), tiled.data(), kBytes) == 0;
}

}  // namespace

BENCHMARK(BM_MemcpyCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetileCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RetileCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetileNewShapeCold)->Iterations(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!passes_match_the_reference()) {
        std::fprintf(stderr, "detile or retile does not move the bytes of the reference addressing\n");
        return 1;
    }
    tnrx::bench::MedianReporter reporter({{"BM_DetileCold", "BM_MemcpyCold", true},
                                          {"BM_RetileCold", "BM_MemcpyCold", true},
                                          {"BM_DetileNewShapeCold", "BM_MemcpyCold", true}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
