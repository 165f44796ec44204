// search_guest_memory per MiB against the C library's memmem over the same bytes, with
// the pattern lengths the game patches use (16, 12, 7) and no match, so every byte is seen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kStart = 0x10600000;
constexpr uint32_t kSize = 64u << 20;

GuestMemory& memory() {
    static GuestMemory* m = [] {
        auto* g = new GuestMemory;
        g->commit_guest_range(kStart, kSize);
        std::mt19937 rng(1);
        for (uint32_t i = 0; i < kSize; i += 4) {
            uint32_t v = rng();
            std::memcpy(g->base + kStart + i, &v, 4);
        }
        return g;
    }();
    return *m;
}

void BM_SearchGuestMemory(benchmark::State& state) {
    GuestMemory& m = memory();
    const size_t len = size_t(state.range(0));
    std::vector<uint8_t> pattern(len, 0xA5);
    pattern[0] = 0x5A;

    auto t0 = std::chrono::steady_clock::now();
    const void* found = nullptr;
    for (int r = 0; r < 5; ++r) {
        found = memmem(m.base + kStart, kSize, pattern.data(), len);
        benchmark::DoNotOptimize(found);
    }
    const double memmem_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 5;

    for (auto _ : state) {
        auto hits = m.search_guest_memory(pattern.data(), len, kStart, kStart + kSize, 16);
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
    state.counters["memmem_us_per_MiB"] = memmem_s * 1e6 / 64;
    // Above 1: slower than memmem by that factor.
    state.counters["vs_memmem"] = benchmark::Counter(memmem_s * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (found) state.SetLabel("pattern occurs");
}

BENCHMARK(BM_SearchGuestMemory)->Arg(16)->Arg(12)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
