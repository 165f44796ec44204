// Cost per call of call_guest to a recompiled entry, of an import stub and of a hook
// trampoline, each printed as a ratio to a direct host call of a GuestFn (the natural
// limit: what a translated direct call costs) measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "runtime/guest_calls.h"
#include "runtime/hle_registry.h"
#include "tests/fixtures/fixture_translation.h"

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

// Prints each call path's time per call as a multiple of the direct call's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) ns_per_call_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto direct = ns_per_call_.find("BM_DirectHostCall");
        if (direct == ns_per_call_.end() || direct->second <= 0) return;
        for (const auto& [name, ns] : ns_per_call_)
            if (name != direct->first)
                std::printf("%-24s %6.2f x a direct host call (%.2f ns vs %.2f ns)\n", name.c_str(),
                            ns / direct->second, ns, direct->second);
    }

private:
    std::map<std::string, double> ns_per_call_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
