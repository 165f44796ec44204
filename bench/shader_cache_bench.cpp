// Builds a shader cache of generated small shaders into an empty folder (as a first
// install does) at 1, 2, 4 and all workers and prints shaders per second with the
// speed-up over one worker beside its natural limit, the number of workers (capped at
// the hardware threads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "latte/cache/shader_cache.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/latte/shader_cache_fixtures.h"

namespace {

using namespace tnrx::latte;

constexpr int kShaders = 400;

const test::MemoryContent& content() {
  static const test::MemoryContent c = test::many_shaders(kShaders);
  return c;
}

unsigned all_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

void BM_Build(benchmark::State& state) {
  const unsigned workers = state.range(0) == 0 ? all_workers() : static_cast<unsigned>(state.range(0));
  TempFolder dir;
  const ContentReader reader = content().reader();
  int round = 0;
  for (auto _ : state) {
    const std::filesystem::path folder = dir.path() / std::to_string(round++);
    const ShaderCacheBuild b = build_shader_cache_with_threads(reader, folder, "translator 2 game x\n",
                                                               nullptr, false, false, workers);
    if (b.written != kShaders) state.SkipWithError("not every shader was written");
  }
  state.counters["shaders/s"] = benchmark::Counter(static_cast<double>(kShaders) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
  state.counters["workers"] = workers;
}
BENCHMARK(BM_Build)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<long, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const auto it = r.counters.find("shaders/s");
      const auto w = r.counters.find("workers");
      if (it != r.counters.end() && w != r.counters.end()) rate[static_cast<long>(w->second)] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    // The compiler's process-wide set-up happens once, outside the measured runs.
    TempFolder warm;
    build_shader_cache_with_threads(content().reader(), warm.path(), "x\n", nullptr, false, false, 1);
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double one = reporter.rate[1];
  std::printf("\n%8s %12s %9s %9s %12s\n", "workers", "shaders/s", "speed-up", "limit", "of limit");
  for (const auto& [workers, r] : reporter.rate) {
    if (one <= 0) break;
    const double limit = static_cast<double>(std::min<long>(workers, all_workers()));
    std::printf("%8ld %12.0f %8.2fx %8.0fx %11.2f\n", workers, r, r / one, limit, r / one / limit);
  }
  benchmark::Shutdown();
  return 0;
}
