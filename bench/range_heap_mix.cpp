// RangeHeap allocation and free throughput on a game-like mix of sizes, against the host
// malloc/free of the same sizes in the same run; prints ns per operation (one free and
// one allocation) and the ratio. malloc runs in a steady state: its arena is kept (no
// trimming, no separate mappings for large blocks) and the whole sequence runs once
// before timing, so that it pays no page faults that RangeHeap, which touches no memory,
// would not pay either.
#include "runtime/memory/range_heap.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_report.h"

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
    auto step = [&](const Op& op) {
        if (live[op.slot]) heap.free(live[op.slot]);
        live[op.slot] = heap.alloc(op.size, op.alignment);
    };
    for (const Op& op : table) step(op);  // the same steady state as malloc's
    size_t i = 0;
    for (auto _ : state) {
        step(table[i++ & (kOps - 1)]);
        benchmark::DoNotOptimize(live.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}

void malloc_step(std::vector<void*>& live, const Op& op) {
    std::free(live[op.slot]);
    size_t al = op.alignment < 0 ? size_t(-op.alignment) : size_t(op.alignment);
    live[op.slot] = al > 16 ? std::aligned_alloc(al, (op.size + al - 1) / al * al) : std::malloc(op.size);
    // Touch the block as a game would at least once; RangeHeap's blocks are untouched, so
    // only one byte, and after the warm-up pass these pages are already mapped.
    if (live[op.slot]) *static_cast<volatile char*>(live[op.slot]) = 0;
}

void BM_Malloc(benchmark::State& state) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, -1);  // never give arena memory back: no faults on reuse
    std::vector<void*> live(kLive, nullptr);
    const auto& table = ops();
    for (const Op& op : table) malloc_step(live, op);  // pre-fault the steady state
    size_t i = 0;
    for (auto _ : state) {
        malloc_step(live, table[i++ & (kOps - 1)]);
        benchmark::DoNotOptimize(live.data());
    }
    for (void*& p : live) {
        std::free(p);
        p = nullptr;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}

BENCHMARK(BM_RangeHeap);
BENCHMARK(BM_Malloc);

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter({{"BM_RangeHeap", "BM_Malloc", true}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
