// One write-watch pass over 256 MiB of tracked pages of which 1% were written: the
// system query with re-arming plus the generation stamps, per tracker kind. The natural
// limit is copying the written pages once (what the renderer's upload of them costs).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/vmem.h"
#include "platform/write_tracker.h"

using namespace tnrx::platform;

namespace {

constexpr uint64_t kTracked = 256ull << 20;
constexpr uint64_t kPages = kTracked / kPageSize;
constexpr uint64_t kStride = 100;  // every 100th page written: 1%

double copy_seconds(const uint8_t* src, uint8_t* dst, int reps) {
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        for (uint64_t p = 0; p < kPages; p += kStride)
            std::memcpy(dst + (p / kStride) * kPageSize, src + p * kPageSize, kPageSize);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void BM_WriteWatchPass(benchmark::State& state) {
    const auto kind = static_cast<WriteTracker::Kind>(state.range(0));
    auto space = AddressSpace::reserve(1ull << 32, 1 << 20);
    if (!space || !space->commit(0x10000000, kTracked)) return state.SkipWithError("cannot reserve");
    auto tracker = create_write_tracker(*space, kind);
    if (!tracker) return state.SkipWithError("tracker kind not available here");
    uint8_t* tracked = space->base() + 0x10000000;
    std::memset(tracked, 1, kTracked);  // populated, as texture memory is
    std::vector<uint32_t> pages;
    tracker->collect(0x10000000, kTracked, pages);
    std::unique_ptr<std::atomic<uint32_t>[]> generations(new std::atomic<uint32_t>[1u << 20]());

    uint32_t g = 0;
    uint64_t reported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint64_t p = 0; p < kPages; p += kStride) tracked[p * kPageSize] += 1;
        state.ResumeTiming();
        ++g;
        pages.clear();
        tracker->collect(0x10000000, kTracked, pages);
        for (uint32_t p : pages) generations[p].store(g, std::memory_order_relaxed);
        reported += pages.size();
    }
    std::vector<uint8_t> dst((kPages / kStride + 1) * kPageSize);
    const double copy = copy_seconds(tracked, dst.data(), 50);
    state.counters["pages_per_pass"] = double(reported) / double(state.iterations());
    state.counters["copy_written_us"] = copy * 1e6;
    state.counters["pass_vs_copy"] = benchmark::Counter(copy * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(write_tracker_kind_name(kind));
}

BENCHMARK(BM_WriteWatchPass)
    ->Arg(int(WriteTracker::Kind::PagemapScan))
    ->Arg(int(WriteTracker::Kind::PagemapRead))
    ->Arg(int(WriteTracker::Kind::Protect))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
