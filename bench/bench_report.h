// Shared reporting of Vanteo's benchmarks: the usual console table, then each benchmark's
// median time per iteration over its repetitions (in ns) and the ratios the program asks
// for. Every benchmark runs at least 10 times, interleaved with the others, so that a load
// that changes during the run touches both sides of a ratio. A ratio is the ratio of the two
// medians; beside it stand the smallest and largest ratio of one repetition's pair (the
// i-th run of each side) and the load average. --benchmark_min_time and the other flags are
// honoured; --benchmark_repetitions may raise the count, and interleaving stays on.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tnrx::bench {

// subject against baseline: with `speed`, the baseline's time over the subject's (above 1:
// the subject is faster); without, the subject's time over the baseline's.
struct Ratio {
    std::string subject;
    std::string baseline;
    bool speed = false;
};

class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(std::vector<Ratio> ratios = {}) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const std::string& args = run.run_name.args;
            const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
            if (!seen(name)) order_.push_back(name);
            ns_[name].push_back(run.real_accumulated_time * 1e9 / double(run.iterations));
            for (const auto& [counter, value] : run.counters) counters_[name][counter].push_back(value);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nmedian time per iteration (ns):\n");
        for (const std::string& name : order_)
            std::printf("  %-44s %14.1f ns  (%zu runs)\n", name.c_str(), median_ns(name), ns_[name].size());
        const std::string load = load_average();
        for (const Ratio& r : ratios_) {
            const double a = median_ns(r.subject), b = median_ns(r.baseline);
            if (!(a > 0) || !(b > 0)) continue;
            const auto [lo, hi, pairs] = pair_range(r);
            if (r.speed)
                std::printf("%s runs at %.2fx the speed of %s", r.subject.c_str(), b / a, r.baseline.c_str());
            else std::printf("%s takes %.2fx the time of %s", r.subject.c_str(), a / b, r.baseline.c_str());
            std::printf(
                " (ratio of medians over %zu interleaved pairs; min %.2fx, max %.2fx; load average %s)\n",
                pairs, lo, hi, load.c_str());
        }
    }

    // The machine's 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
    static std::string load_average() {
        std::ifstream in("/proc/loadavg");
        std::string one, five, fifteen;
        if (!(in >> one >> five >> fifteen)) return "unknown";
        return one + " " + five + " " + fifteen;
    }

    // Smallest and largest ratio over the pairs (i-th run of subject, i-th run of baseline),
    // in the direction the ratio is printed; and how many pairs there were.
    struct PairRange {
        double min, max;
        size_t pairs;
    };
    PairRange pair_range(const Ratio& r) const {
        auto s = ns_.find(r.subject), b = ns_.find(r.baseline);
        if (s == ns_.end() || b == ns_.end()) return {std::nan(""), std::nan(""), 0};
        const size_t n = std::min(s->second.size(), b->second.size());
        double lo = INFINITY, hi = -INFINITY;
        for (size_t i = 0; i < n; ++i) {
            const double x = r.speed ? b->second[i] / s->second[i] : s->second[i] / b->second[i];
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        return {lo, hi, n};
    }

    // Median over the repetitions; NaN for a benchmark that did not run.
    double median_ns(const std::string& name) const {
        auto it = ns_.find(name);
        return it == ns_.end() ? std::nan("") : median(it->second);
    }
    double median_counter(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return std::nan("");
        auto c = it->second.find(counter);
        return c == it->second.end() ? std::nan("") : median(c->second);
    }

private:
    static double median(std::vector<double> v) {
        if (v.empty()) return std::nan("");
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    bool seen(const std::string& name) const {
        return std::find(order_.begin(), order_.end(), name) != order_.end();
    }

    std::vector<Ratio> ratios_;
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> ns_;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

// Initialises the library with interleaved repetitions (at least 10, more when asked for by
// repetitions_by_default or the command line), then runs every benchmark through reporter.
// False when the command line holds an argument the library does not know.
inline bool run_benchmarks(int argc, char** argv, MedianReporter& reporter, int repetitions_by_default = 10) {
    constexpr int kMinimumPairs = 10;
    int repetitions = std::max(repetitions_by_default, kMinimumPairs);
    std::vector<char*> args;
    args.reserve(size_t(argc) + 3);
    args.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        constexpr const char kFlag[] = "--benchmark_repetitions=";
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
            repetitions = std::max(std::atoi(argv[i] + sizeof kFlag - 1), kMinimumPairs);
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0) continue;
        args.push_back(argv[i]);
    }
    static std::string kRepetitions;
    kRepetitions = "--benchmark_repetitions=" + std::to_string(repetitions);
    static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, kInterleave);
    args.insert(args.begin() + 1, kRepetitions.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace tnrx::bench
