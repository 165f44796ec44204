// Cost per call of call_guest to a recompiled entry, of an import stub and of a hook
// trampoline, each printed as a ratio to a direct host call of a GuestFn (the natural
// limit: what a translated direct call costs) measured in the same run, medians of
// interleaved repetitions.
#include <benchmark/benchmark.h>

#include "bench/bench_report.h"
#include "runtime/calls/guest_calls.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/fixture_translation.h"

using namespace tnrx;

namespace {

// Read through a volatile so the compiler can neither inline nor fold the direct call.
GuestFn volatile direct_target = guest_02000000;

void set_r3(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0x100; }

void BM_DirectHostCall(benchmark::State& state) {
    GuestContext ctx{};
    for (auto _ : state) {
        GuestFn f = direct_target;
        f(&ctx, nullptr);
        benchmark::DoNotOptimize(ctx.r[3]);
    }
}
BENCHMARK(BM_DirectHostCall);

void BM_CallGuestRecompiled(benchmark::State& state) {
    GuestContext ctx{};
    for (auto _ : state) {
        call_guest(&ctx, nullptr, tnrx::fixture::kSetR3);
        benchmark::DoNotOptimize(ctx.r[3]);
    }
}
BENCHMARK(BM_CallGuestRecompiled);

void BM_ImportStub(benchmark::State& state) {
    register_hle("coreinit.OSGetTime", set_r3);
    GuestContext ctx{};
    for (auto _ : state) {
        import_coreinit_OSGetTime(&ctx, nullptr);
        benchmark::DoNotOptimize(ctx.r[3]);
    }
}
BENCHMARK(BM_ImportStub);

void BM_HookTrampoline(benchmark::State& state) {
    GuestContext ctx{};
    for (auto _ : state) {
        guest_020000d0(&ctx, nullptr);
        benchmark::DoNotOptimize(ctx.r[3]);
    }
}
BENCHMARK(BM_HookTrampoline);

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter({{"BM_CallGuestRecompiled", "BM_DirectHostCall"},
                                          {"BM_ImportStub", "BM_DirectHostCall"},
                                          {"BM_HookTrampoline", "BM_DirectHostCall"}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
