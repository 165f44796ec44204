// One write-watch pass over 256 MiB of tracked pages of which 1% were written: the
// writer's stores (with the fault each first store after re-arming costs it), the system
// query with re-arming and the generation stamps, per tracker kind. The natural limit is
// copying the written pages once (what the renderer's upload of them costs), measured as
// its own benchmark in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"

using namespace tnrx::platform;

namespace {

constexpr uint64_t kTracked = 256ull << 20;
constexpr uint64_t kPages = kTracked / kPageSize;
constexpr uint64_t kStride = 100;  // every 100th page written: 1%

void BM_CopyWrittenPages(benchmark::State& state) {
    std::vector<uint8_t> src(kTracked, 1);
    std::vector<uint8_t> dst((kPages / kStride + 1) * kPageSize);
    for (auto _ : state) {
        for (uint64_t p = 0; p < kPages; p += kStride)
            std::memcpy(dst.data() + (p / kStride) * kPageSize, src.data() + p * kPageSize, kPageSize);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyWrittenPages)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
        // The game's writes are part of the pass's cost: each first store to a re-armed
        // page takes a fault (protection or soft-dirty write-protect) in the writer.
        for (uint64_t p = 0; p < kPages; p += kStride) tracked[p * kPageSize] += 1;
        ++g;
        pages.clear();
        tracker->collect(0x10000000, kTracked, pages);
        for (uint32_t p : pages) generations[p].store(g, std::memory_order_relaxed);
        reported += pages.size();
    }
    state.counters["pages_per_pass"] = double(reported) / double(state.iterations());
    state.SetLabel(write_tracker_kind_name(kind));
}

BENCHMARK(BM_WriteWatchPass)
    ->Arg(int(WriteTracker::Kind::PagemapScan))
    ->Arg(int(WriteTracker::Kind::PagemapRead))
    ->Arg(int(WriteTracker::Kind::Protect))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const std::string pass = "BM_WriteWatchPass/";
    tnrx::bench::MedianReporter reporter(
        {{pass + std::to_string(int(WriteTracker::Kind::PagemapScan)), "BM_CopyWrittenPages"},
         {pass + std::to_string(int(WriteTracker::Kind::PagemapRead)), "BM_CopyWrittenPages"},
         {pass + std::to_string(int(WriteTracker::Kind::Protect)), "BM_CopyWrittenPages"}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
