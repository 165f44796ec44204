// The sample title run headless from start to its exit, with TNRX_PROFILE=1 against
// without, alternating in the same iteration so that both see the same machine load.
// Counters: the mean wall time of each and their ratio (the goal is below 1.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// One run of the program with the profiler on or off; its output goes to /dev/null.
double run_seconds(bool profile, const std::string& data_dir) {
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
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SampleTitleProfilerOnAgainstOff(benchmark::State& state) {
    char dir_template[] = "/tmp/tnrx-profiler-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        state.SkipWithError("cannot make a data folder");
        return;
    }
    double off = 0, on = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double a = run_seconds(false, dir), b = run_seconds(true, dir);
        if (a < 0 || b < 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        off += a;
        on += b;
        ++runs;
    }
    if (runs) {
        state.counters["off_ms"] = off * 1000 / runs;
        state.counters["on_ms"] = on * 1000 / runs;
        state.counters["on_per_off"] = on / off;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_SampleTitleProfilerOnAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
