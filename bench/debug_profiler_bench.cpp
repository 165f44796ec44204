// The sample title run headless from start to its exit, with TNRX_PROFILE=1 against
// without, alternating in the same iteration so that both see the same machine load.
// Counters: the fastest run of each (the least disturbed by other load on the machine),
// the ratio of their wall times (the goal is below 1.05) and of their processor times
// (the sampler thread's own work included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

void BM_SampleTitleProfilerOnAgainstOff(benchmark::State& state) {
    char dir_template[] = "/tmp/tnrx-profiler-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        state.SkipWithError("cannot make a data folder");
        return;
    }
    RunTime off{1e9, 1e9}, on{1e9, 1e9};
    int64_t runs = 0;
    for (auto _ : state) {
        const RunTime a = run_program(false, dir), b = run_program(true, dir);
        if (a.wall < 0 || b.wall < 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        off = {std::min(off.wall, a.wall), std::min(off.cpu, a.cpu)};
        on = {std::min(on.wall, b.wall), std::min(on.cpu, b.cpu)};
        ++runs;
    }
    if (runs) {
        state.counters["off_ms"] = off.wall * 1000;
        state.counters["on_ms"] = on.wall * 1000;
        state.counters["on_per_off"] = on.wall / off.wall;
        state.counters["cpu_on_per_off"] = on.cpu / off.cpu;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_SampleTitleProfilerOnAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
