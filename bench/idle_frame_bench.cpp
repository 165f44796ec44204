// The idle frame: the sample title run headless at its 60 FPS pacing, and the CPU time each
// of the process's threads spends per frame while its frame loop (5 draws a frame) runs.
// Each repetition is two runs of the program, both measured from the last line the title
// prints before its frame loop: one ended by the frame limit after 10 frames, one to the
// line that reports the loop's end after its 40 frames. Their difference is 30 frames of
// the loop with the set-up, the first frames and the pipelines taken out on both sides,
// and does not depend on the machine keeping the pacing under load. Times come from each
// thread's scheduler statistics (nanoseconds on a CPU); lavapipe's threads are apart, and so
// is a bare 500 us sleep loop of the benchmark's own, the write watch's floor.
// --compare_with=<program> also runs another build of the program, interleaved with this
// one, and prints both (for figures before and after a change).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"

extern char** environ;

namespace {

constexpr const char* kBeforeLoop = "sample: pad VPADRead";
constexpr const char* kLoopEnd = "sample: graphics ran 40 frames";
constexpr const char* kFrameLimit = "TNRX_EXIT_AFTER_FRAMES reached";
constexpr int kShortRun = 10, kLongRun = 40;

using Clock = std::chrono::steady_clock;

// The groups a thread is counted in, by the system name it gave itself. A thread that named
// itself nothing carries its creator's name: the main thread's "host main" name is inherited
// by lavapipe's queue thread and by idle worker pools, so only the main thread is the host
// main loop and the others are counted apart.
const char* group_of(const std::string& comm, bool main_thread) {
    if (main_thread) return "host_main";
    if (comm.rfind("guest memory wr", 0) == 0) return "write_watch";
    if (comm.rfind("guest ", 0) == 0) return "guest";
    if (comm.rfind("llvmpipe", 0) == 0 || comm.rfind("lp:", 0) == 0) return "lavapipe";
    if (comm.rfind("host main", 0) == 0) return "unnamed";
    if (comm.rfind("AX audio", 0) == 0) return "audio";
    return "other";
}
const char* const kGroups[] = {"guest", "write_watch", "host_main", "audio",
                               "other", "lavapipe",    "unnamed",   "bare_sleep"};

// Nanoseconds on a CPU per thread id, with the thread's group. A thread that has ended
// keeps the last value read (the frame loop's guest thread ends right after its last line).
struct Snapshot {
    std::map<int, std::pair<std::string, double>> threads;
};

void update(Snapshot& s, pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm_file(dir + "/" + e->d_name + "/comm"),
            stat_file(dir + "/" + e->d_name + "/schedstat");
        std::string comm;
        double ns = 0;
        if (!std::getline(comm_file, comm) || !(stat_file >> ns)) continue;
        const int tid = std::atoi(e->d_name);
        s.threads[tid] = {group_of(comm, tid == pid), ns};
    }
    closedir(d);
}

// CPU nanoseconds per group between two snapshots; a thread born inside the window counts
// from 0.
std::map<std::string, double> spent(const Snapshot& a, const Snapshot& b) {
    std::map<std::string, double> out;
    for (const auto& [tid, entry] : b.threads) {
        auto it = a.threads.find(tid);
        out[entry.first] += entry.second - (it == a.threads.end() ? 0 : it->second.second);
    }
    return out;
}

class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    pid_t pid() const { return pid_; }

    // Waits until a line containing `text` has arrived, or the output ends, or the deadline
    // passes; true when the line came. With `threads`, reads the threads' times every
    // millisecond meanwhile.
    bool wait_for(const char* text, Clock::time_point deadline, Snapshot* threads = nullptr) {
        for (;;) {
            size_t nl;
            while ((nl = buffer_.find('\n')) != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.find(text) != std::string::npos) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            if (threads) update(*threads, pid_);
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, threads ? 1 : int(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The caller's environment without Vanteo's own variables, and the pacing.
std::vector<std::string> child_environment(int frame_limit) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TNRX_", 5) != 0) env.emplace_back(*e);
    env.push_back("TNRX_FPS=60");
    if (frame_limit) env.push_back("TNRX_EXIT_AFTER_FRAMES=" + std::to_string(frame_limit));
    return env;
}

// A thread of this benchmark that only sleeps 500 us at a time, as the write watch does between
// its passes, read over the same windows as the program's threads: the floor that the watch's
// rhythm costs by itself on this machine at this moment.
class BareSleeper {
public:
    BareSleeper() {
        thread_ = std::thread([this] {
            tid_.store(static_cast<int>(gettid()));
            while (!stop_.load()) std::this_thread::sleep_for(std::chrono::microseconds(500));
        });
        while (!tid_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BareSleeper() {
        stop_.store(true);
        thread_.join();
    }
    double cpu_ns() const {
        std::ifstream in("/proc/self/task/" + std::to_string(tid_.load()) + "/schedstat");
        double ns = 0;
        in >> ns;
        return ns;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> tid_{0};
    std::thread thread_;
};

BareSleeper* g_sleeper = nullptr;

// CPU nanoseconds per group from the line before the frame loop to the `end` line, and the
// seconds between them; empty when the run did not get there.
std::map<std::string, double> measure_run(const std::vector<std::string>& args, int frame_limit,
                                          const char* end, double& seconds) {
    Child child(args, child_environment(frame_limit));
    if (child.pid() <= 0) return {};
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    if (!child.wait_for(kBeforeLoop, deadline)) return {};
    Snapshot first;
    update(first, child.pid());
    const double sleep_start = g_sleeper->cpu_ns();
    const auto start = Clock::now();
    Snapshot last = first;
    if (!child.wait_for(end, deadline, &last)) return {};
    update(last, child.pid());
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::map<std::string, double> out = spent(first, last);
    out["bare_sleep"] = g_sleeper->cpu_ns() - sleep_start;
    return out;
}

// Per program and repetition: microseconds per frame of each group, and the frames measured.
std::map<std::string, std::vector<std::map<std::string, double>>> g_runs;

void idle_frame(benchmark::State& state, const std::string& program) {
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "vanteo-idle-frame-bench";
    const std::vector<std::string> args = {program, "--headless", "--data-dir", data.string(),
                                           TNRX_SAMPLE_DUMP};
    for (auto _ : state) {
        double short_seconds = 0, long_seconds = 0;
        const auto short_run = measure_run(args, kShortRun, kFrameLimit, short_seconds);
        const auto long_run = measure_run(args, 0, kLoopEnd, long_seconds);
        if (short_run.empty() || long_run.empty()) return state.SkipWithError("the frame loop did not run");
        constexpr double frames = kLongRun - kShortRun;
        state.SetIterationTime(std::max(long_seconds - short_seconds, 1e-6) / frames);
        std::map<std::string, double> run;
        for (const char* g : kGroups) {
            const auto in = [g](const std::map<std::string, double>& m) {
                return m.count(g) ? m.at(g) : 0.0;
            };
            run[g] = (in(long_run)-in(short_run)) / 1e3 / frames;
            state.counters[std::string(g) + "_us"] = run[g];
        }
        g_runs[program].push_back(std::move(run));
    }
}

void print_groups(const std::string& program, std::vector<std::map<std::string, double>>& runs) {
    std::printf("\n%s\nCPU time per idle frame by thread (microseconds; median, min, max over %zu runs):\n",
                program.c_str(), runs.size());
    auto row = [&runs](const std::string& key, const char* label) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(r.count(key) ? r.at(key) : 0.0);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        std::printf("  %-36s %9.1f  (min %.1f, max %.1f)\n", label, median, v.front(), v.back());
    };
    row("guest", "guest threads");
    row("write_watch", "write-watch thread");
    row("host_main", "host main loop thread");
    row("audio", "audio mixer thread");
    row("other", "other named threads of Vanteo");
    row("lavapipe", "lavapipe's llvmpipe-N workers (apart)");
    row("unnamed", "unnamed threads (lavapipe's queue; apart)");
    row("bare_sleep", "bare 500 us sleep loop (bench; apart)");
    for (auto& r : runs) r["own"] = r["guest"] + r["write_watch"] + r["host_main"] + r["audio"] + r["other"];
    row("own", "all of Vanteo's own threads");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    std::string other;
    for (int i = 0; i < argc; ++i) {
        constexpr const char kFlag[] = "--compare_with=";
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) other = argv[i] + sizeof kFlag - 1;
        else args.push_back(argv[i]);
    }
    BareSleeper sleeper;
    g_sleeper = &sleeper;
    const std::string self = TNRX_VANTEO;
    benchmark::RegisterBenchmark("BM_IdleFrame/this", idle_frame, self)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (!other.empty())
        benchmark::RegisterBenchmark("BM_IdleFrame/compared", idle_frame, other)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    tnrx::bench::MedianReporter reporter;
    const bool ok = tnrx::bench::run_benchmarks(int(args.size()), args.data(), reporter);
    for (auto& [program, runs] : g_runs) print_groups(program, runs);
    std::printf("load average %s\n", tnrx::bench::MedianReporter::load_average().c_str());
    return ok ? 0 : 1;
}
