// search_guest_memory per MiB against the C library's memmem over the same bytes, with
// the pattern lengths the game patches use (16, 12, 7) and no match, so every byte is seen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "bench/bench_report.h"
#include "runtime/memory/guest_memory.h"

using namespace tnrx;

namespace {

constexpr uint32_t kStart = 0x10600000;
// 64 MiB, so the range ends at 0x14600000, well within 32 bits.
constexpr uint32_t kSize = 64u << 20;

GuestMemory& memory() {
    // Filled once and shared by both benchmarks, so they search the same bytes; the object is
    // never deleted.
    static GuestMemory* m = [] {
        auto* g = new GuestMemory;
        g->commit_guest_range(kStart, kSize);
        // The fixed seed gives the same contents in every run, which keeps results comparable.
        std::mt19937 rng(1);
        for (uint32_t i = 0; i < kSize; i += 4) {
            uint32_t v = rng();
            std::memcpy(g->base + kStart + i, &v, 4);
        }
        return g;
    }();
    return *m;
}

// Needs a length of at least 1 because the first byte is set separately. Even the 7-byte pattern
// has only about a one in 2^30 chance of occurring among the 2^26 random positions.
std::vector<uint8_t> pattern_of(size_t len) {
    std::vector<uint8_t> pattern(len, 0xA5);
    pattern[0] = 0x5A;
    return pattern;
}

void BM_SearchGuestMemory(benchmark::State& state) {
    GuestMemory& m = memory();
    const std::vector<uint8_t> pattern = pattern_of(size_t(state.range(0)));
    for (auto _ : state) {
        auto hits = m.search_guest_memory(pattern.data(), pattern.size(), kStart, kStart + kSize, 16);
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Memmem(benchmark::State& state) {
    GuestMemory& m = memory();
    const std::vector<uint8_t> pattern = pattern_of(size_t(state.range(0)));
    for (auto _ : state) {
        // memmem stops at its first match, so counting all of kSize as processed holds only while
        // the pattern is absent.
        const void* found = memmem(m.base + kStart, kSize, pattern.data(), pattern.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

BENCHMARK(BM_SearchGuestMemory)->Arg(16)->Arg(12)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memmem)->Arg(16)->Arg(12)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<tnrx::bench::Ratio> ratios;
    // These suffixes repeat the registered arguments, pairing equal lengths; a new length needs
    // adding here too.
    for (const char* len : {"/16", "/12", "/7"})
        ratios.push_back({std::string("BM_SearchGuestMemory") + len, std::string("BM_Memmem") + len});
    tnrx::bench::MedianReporter reporter(std::move(ratios));
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
