// Decodes the same zlib streams with Vanteo's decoder and with the system zlib, and prints
// the MB/s of each and the ratio (Vanteo / zlib) per corpus at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/inflate.h"

namespace {

struct Corpus {
    std::string name;
    std::vector<uint8_t> data;
    std::vector<uint8_t> stream;
};

std::vector<uint8_t> make_text(size_t size) {
    static const char* words[] = {"the ", "section ", "of ", "guest ", "memory ", "loader ",
                                  "relocation ", "import ", "\n", "function ", "table ", ", ",
                                  ". ", "stack ", "thread ", "handler ", "frame ", "texture ",
                                  "shader ", "quest ", "monster ", "village ", "sword ", "armor "};
    std::mt19937 rng(1);
    std::vector<uint8_t> b;
    while (b.size() < size) {
        const char* w = words[rng() % 24];
        if (rng() % 50 == 0) b.push_back(uint8_t('0' + rng() % 10));
        while (*w) b.push_back(uint8_t(*w++));
    }
    b.resize(size);
    return b;
}

// Something like an executable's code and data: instruction words from a small set with
// varying fields, tables of addresses, zero runs.
std::vector<uint8_t> make_binary(size_t size) {
    std::mt19937 rng(2);
    std::vector<uint8_t> b;
    static const uint32_t ops[] = {0x7C0802A6, 0x9421FFF0, 0x93E1000C, 0x7C7F1B78, 0x48000001,
                                   0x3C600000, 0x38630000, 0x80010014, 0x4E800020, 0x60000000};
    while (b.size() < size) {
        unsigned what = rng() % 10;
        size_t n = 1 + rng() % 64;
        for (size_t i = 0; i < n; ++i) {
            uint32_t w;
            if (what < 7) {
                w = ops[rng() % 10] | (rng() % 4 == 0 ? (rng() & 0xFFFF) : 0);
            } else if (what < 9) {
                w = 0x02000000 + (rng() & 0x3FFFFC);
            } else {
                w = 0;
            }
            for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
        }
    }
    b.resize(size);
    return b;
}

std::vector<uint8_t> make_runs(size_t size) {
    std::mt19937 rng(3);
    std::vector<uint8_t> b;
    while (b.size() < size) {
        size_t n = 1 + rng() % 300;
        uint8_t v = uint8_t(rng() % 3);
        for (size_t i = 0; i < n; ++i) b.push_back(v);
        for (size_t i = 0, k = rng() % 8; i < k; ++i) b.push_back(uint8_t(rng()));
    }
    b.resize(size);
    return b;
}

std::vector<uint8_t> make_random(size_t size) {
    std::mt19937 rng(4);
    std::vector<uint8_t> b(size);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& in, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<Corpus>& corpora() {
    static std::vector<Corpus> c = [] {
        const size_t size = 8 << 20;
        std::vector<Corpus> v;
        auto add = [&](std::string name, std::vector<uint8_t> data, int level, int strategy) {
            std::vector<uint8_t> stream = compress(data, level, strategy);
            v.push_back({std::move(name), std::move(data), std::move(stream)});
        };
        add("text/6", make_text(size), 6, Z_DEFAULT_STRATEGY);
        add("text/9", make_text(size), 9, Z_DEFAULT_STRATEGY);
        add("text/1", make_text(size), 1, Z_DEFAULT_STRATEGY);
        add("binary/6", make_binary(size), 6, Z_DEFAULT_STRATEGY);
        add("binary/9", make_binary(size), 9, Z_DEFAULT_STRATEGY);
        add("runs/6", make_runs(size), 6, Z_DEFAULT_STRATEGY);
        add("runs/rle", make_runs(size), 6, Z_RLE);
        add("text/huffman", make_text(size), 6, Z_HUFFMAN_ONLY);
        add("text/fixed", make_text(size), 6, Z_FIXED);
        add("random/6", make_random(size), 6, Z_DEFAULT_STRATEGY);
        return v;
    }();
    return c;
}

void vanteo(benchmark::State& state, size_t index) {
    const Corpus& c = corpora()[index];
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        out.reserve(c.data.size());
        if (!zlib_inflate(c.stream.data(), c.stream.size(), out, c.data.size())) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != c.data) state.SkipWithError("wrong output");
    state.SetBytesProcessed(int64_t(state.iterations() * c.data.size()));
}

void system_zlib(benchmark::State& state, size_t index) {
    const Corpus& c = corpora()[index];
    std::vector<uint8_t> out(c.data.size());
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, c.stream.data(), uLong(c.stream.size())) != Z_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * c.data.size()));
}

// Console output as usual, and the bytes per second of every run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && !r.error_occurred) rate[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
    for (size_t i = 0; i < corpora().size(); ++i) {
        const std::string& n = corpora()[i].name;
        benchmark::RegisterBenchmark(("vanteo/" + n).c_str(), vanteo, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib/" + n).c_str(), system_zlib, i)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-14s %10s %10s %8s %8s\n", "corpus", "vanteo", "zlib", "ratio", "packed");
    double log_sum = 0;
    int count = 0;
    for (const Corpus& c : corpora()) {
        auto v = reporter.rate.find("vanteo/" + c.name);
        auto z = reporter.rate.find("zlib/" + c.name);
        if (v == reporter.rate.end() || z == reporter.rate.end()) continue;
        double ratio = v->second / z->second;
        log_sum += std::log(ratio);
        ++count;
        std::printf("%-14s %7.0f MB/s %7.0f MB/s %7.2fx %7.1f%%\n", c.name.c_str(), v->second / 1e6,
                    z->second / 1e6, ratio, 100.0 * double(c.stream.size()) / double(c.data.size()));
    }
    if (count) std::printf("geometric mean ratio: %.2fx\n", std::exp(log_sum / count));
    benchmark::Shutdown();
    return 0;
}
