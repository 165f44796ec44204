// RangeHeap allocation and free throughput on a game-like mix of sizes, against the host
// malloc/free of the same sizes in the same run; prints the ratio.
#include "os/range_heap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kLive = 4096;  // blocks alive at once
constexpr size_t kOps = 1 << 16;

struct Op {
    uint32_t slot;
    uint32_t size;
    int32_t alignment;
};

// Mostly small objects, some buffers, a few large resources; alignments as games use them.
const std::vector<Op>& ops() {
    static const std::vector<Op> table = [] {
        std::mt19937 rng(7);
        std::vector<Op> v(kOps);
        for (Op& op : v) {
            uint32_t pick = rng() % 1000;
            if (pick < 700) op.size = 8 + rng() % 248;
            else if (pick < 950) op.size = 256 + rng() % (16 * 1024);
            else if (pick < 998) op.size = 16 * 1024 + rng() % (256 * 1024);
            else op.size = 1024 * 1024 + rng() % (4 * 1024 * 1024);
            uint32_t a = rng() % 100;
            op.alignment = a < 60 ? 4 : a < 85 ? 16 : a < 95 ? 64 : a < 98 ? 0x100 : -64;
            op.slot = rng() % kLive;
        }
        return v;
    }();
    return table;
}

void BM_RangeHeap(benchmark::State& state) {
    tnrx::os::RangeHeap heap(0x10600040u, 0x50000000u);
    std::vector<uint32_t> live(kLive, 0);
    const auto& table = ops();
    size_t i = 0;
    for (auto _ : state) {
        const Op& op = table[i++ & (kOps - 1)];
        if (live[op.slot]) heap.free(live[op.slot]);
        live[op.slot] = heap.alloc(op.size, op.alignment);
        benchmark::DoNotOptimize(live[op.slot]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}

void BM_Malloc(benchmark::State& state) {
    std::vector<void*> live(kLive, nullptr);
    const auto& table = ops();
    size_t i = 0;
    for (auto _ : state) {
        const Op& op = table[i++ & (kOps - 1)];
        std::free(live[op.slot]);
        size_t al = op.alignment < 0 ? size_t(-op.alignment) : size_t(op.alignment);
        live[op.slot] = al > 16 ? std::aligned_alloc(al, (op.size + al - 1) / al * al)
                                : std::malloc(op.size);
        benchmark::DoNotOptimize(live[op.slot]);
    }
    for (void* p : live) std::free(p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}

BENCHMARK(BM_RangeHeap);
BENCHMARK(BM_Malloc);

// Keeps the items-per-second figures so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double heap = reporter.rates["BM_RangeHeap"];
    double host = reporter.rates["BM_Malloc"];
    if (heap > 0 && host > 0) {
        std::printf("RangeHeap: %.2f M alloc+free/s, malloc/free: %.2f M/s, ratio %.3f\n",
                    heap / 1e6, host / 1e6, heap / host);
    }
    benchmark::Shutdown();
    return 0;
}
