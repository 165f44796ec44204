// Shared reporting of Vanteo's benchmarks: the usual console table, then each benchmark's
// median time per iteration over its repetitions (in ns) and the ratios the program asks
// for, printed as plain ratios. Unless the command line says otherwise, every benchmark
// runs 5 times, interleaved with the others, so that a load that changes during the run
// touches both sides of a ratio; --benchmark_min_time and the other flags are honoured.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
        for (const Ratio& r : ratios_) {
            const double a = median_ns(r.subject), b = median_ns(r.baseline);
            if (!(a > 0) || !(b > 0)) continue;
            if (r.speed)
                std::printf("%s runs at %.2fx the speed of %s\n", r.subject.c_str(), b / a, r.baseline.c_str());
            else
                std::printf("%s takes %.2fx the time of %s\n", r.subject.c_str(), a / b, r.baseline.c_str());
        }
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

// Initialises the library with interleaved repetitions (5 by default) unless the command line sets
// the repetitions itself, then runs every benchmark through reporter. False when the
// command line holds an argument the library does not know.
inline bool run_benchmarks(int argc, char** argv, MedianReporter& reporter, int repetitions_by_default = 5) {
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitions = true;
    static std::string kRepetitions;
    kRepetitions = "--benchmark_repetitions=" + std::to_string(repetitions_by_default);
    static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args;
    args.reserve(size_t(argc) + 3);
    args.push_back(argv[0]);
    if (!repetitions) {
        args.push_back(kRepetitions.data());
        args.push_back(kInterleave);
    }
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace tnrx::bench
