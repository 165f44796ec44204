// The sample title run headless from start to its exit, with TNRX_PROFILE=1 against
// without, so that both see the same machine load.
// One run of the program per repetition of each side, interleaved: the wall-time ratio of
// their medians (the goal is below 1.05) with the smallest and largest pair, and the ratio
// of their processor times (the sampler thread's own work included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_report.h"

extern char** environ;

namespace {

struct RunTime {
    double wall = -1;
    double cpu = -1;  // user and system time of the program, all its threads
};

// One run of the program with the profiler on or off; its output goes to /dev/null.
RunTime run_program(bool profile, const std::string& data_dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("TNRX_", 0) != 0) env.emplace_back(*e);
    }
    if (profile) env.emplace_back("TNRX_PROFILE=1");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = TNRX_VANTEO, headless = "--headless", data = "--data-dir", dump = TNRX_SAMPLE_DUMP;
    std::string dir = data_dir;
    char* argv[] = {program.data(), headless.data(), data.data(), dir.data(), dump.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {};
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    RunTime t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    return t;
}

// One data folder for every run, so that the shader cache is built once (by the warm-up run)
// and every measured run starts alike.
std::string g_data_dir;
std::vector<double> g_cpu_off, g_cpu_on;

void run(benchmark::State& state, bool profile, std::vector<double>& cpu) {
    for (auto _ : state) {
        const RunTime t = run_program(profile, g_data_dir);
        if (t.wall < 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        state.SetIterationTime(t.wall);
        cpu.push_back(t.cpu);
    }
}

void BM_SampleTitleProfilerOff(benchmark::State& state) { run(state, false, g_cpu_off); }
void BM_SampleTitleProfilerOn(benchmark::State& state) { run(state, true, g_cpu_on); }
BENCHMARK(BM_SampleTitleProfilerOff)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SampleTitleProfilerOn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    char dir_template[] = "/tmp/tnrx-profiler-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        std::fprintf(stderr, "cannot make a data folder\n");
        return 1;
    }
    g_data_dir = dir;
    run_program(false, g_data_dir);  // builds the shader cache outside the measured runs
    tnrx::bench::MedianReporter reporter({{"BM_SampleTitleProfilerOn", "BM_SampleTitleProfilerOff", false}});
    const bool ran = tnrx::bench::run_benchmarks(argc, argv, reporter);
    if (!g_cpu_off.empty() && g_cpu_off.size() == g_cpu_on.size())
        std::printf(
            "processor time with the profiler on: %.2fx of off (ratio of medians over %zu runs each; "
            "load average %s)\n",
            median(g_cpu_on) / median(g_cpu_off), g_cpu_on.size(),
            tnrx::bench::MedianReporter::load_average().c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ran ? 0 : 1;
}
