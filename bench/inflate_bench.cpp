// Decodes the same zlib streams with Vanteo's decoder (into a growing vector, and into a
// buffer of the known size), the system zlib and libdeflate (the fastest whole-buffer
// decoder, the yardstick), and prints per corpus the speed ratios
// from the medians of interleaved runs, and their geometric means. Corpora: generated
// data of several kinds, and real files (this program, and the source tree's texts)
// compressed at levels 1, 6 and 9 when the benchmark starts.
#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef TNRX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "runtime/loader/inflate.h"

using namespace tnrx;

namespace {

// One input for all decoders: `data` is the expected output and `stream` its zlib form. Their size
// ratio is the "packed" column of the final table.
struct Corpus {
    std::string name;
    std::vector<uint8_t> data;
    std::vector<uint8_t> stream;
    bool real = false;  // this program's bytes or the source tree's texts
};

// The fixed seed gives the same text on each call, so the three text corpora differ only in how
// they are compressed. About one word in 50 has a digit put before it, and the final resize may
// cut the last word short.
std::vector<uint8_t> make_text(size_t size) {
    static const char* words[] = {"the ",        "section ", "of ",      "guest ",    "memory ", "loader ",
                                  "relocation ", "import ",  "\n",       "function ", "table ",  ", ",
                                  ". ",          "stack ",   "thread ",  "handler ",  "frame ",  "texture ",
                                  "shader ",     "quest ",   "monster ", "village ",  "sword ",  "armor "};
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
        // The kind is drawn once per run of 1 to 64 words, not per word, so like words stand
        // together: 7 in 10 runs are instructions, 2 in 10 addresses and 1 in 10 zeros.
        unsigned what = rng() % 10;
        size_t n = 1 + rng() % 64;
        for (size_t i = 0; i < n; ++i) {
            uint32_t w;
            if (what < 7) {
                // About one word in four gets random low 16 bits ORed in while its upper half
                // stays from the table: 0x3C600000 with 0x1234 becomes 0x3C601234.
                w = ops[rng() % 10] | (rng() % 4 == 0 ? (rng() & 0xFFFF) : 0);
            } else if (what < 9) {
                // The mask clears the two lowest bits, so the addresses are multiples of 4 from
                // 0x02000000 to 0x023FFFFC. Their upper bytes repeat while the lower ones vary.
                w = 0x02000000 + (rng() & 0x3FFFFC);
            } else {
                w = 0;
            }
            // Most significant byte first: 0x7C0802A6 is stored as 7C 08 02 A6.
            for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
        }
    }
    b.resize(size);
    return b;
}

// Runs of 1 to 300 equal bytes with value 0, 1 or 2, each followed by 0 to 7 random bytes. When no
// random bytes follow and the next value is the same, two runs join into a longer one.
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

// Uniform random bytes give the compressor next to nothing to gain, so this corpus mostly measures
// how fast a decoder moves data through.
std::vector<uint8_t> make_random(size_t size) {
    std::mt19937 rng(4);
    std::vector<uint8_t> b(size);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// Window bits of 15 select the zlib wrapper, header and checksum included, which is the format the
// decoders here are called for. The output buffer has the size of deflateBound, so one deflate
// call with Z_FINISH can complete the stream; the bound must be asked for after deflateInit2
// because it depends on those settings.
std::vector<uint8_t> compress(const std::vector<uint8_t>& in, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The bound is usually larger than the result, so the vector is cut to the bytes really
    // written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A file that cannot be opened gives an empty vector, which the `add` step in corpora() then
// leaves out.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Up to `size` bytes of the repository's own texts (C++ sources and headers, CMake files,
// scripts), in path order so that every run sees the same bytes.
std::vector<uint8_t> source_texts(size_t size) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    // With an error code the iterator does not throw on a folder that is missing or cannot be
    // opened; it equals `end`, and the loop goes on to the next folder.
    std::error_code ec;
    for (const char* folder :
         {"runtime", "os", "fs", "gfx", "app", "latte", "platform", "tests", "scripts"}) {
        fs::recursive_directory_iterator it(fs::path(TNRX_SOURCE_DIR) / folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".cmake" || ext == ".py"))
                paths.push_back(it->path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<uint8_t> out;
    for (const auto& p : paths) {
        // Checked before the next file is read, so at most one file goes past the limit; the
        // resize below cuts that excess.
        if (out.size() >= size) break;
        std::vector<uint8_t> b = file_bytes(p);
        out.insert(out.end(), b.begin(), b.end());
    }
    if (out.size() > size) out.resize(size);
    return out;
}

// Built once, on the first call from main's registration loop, and so before a benchmark is timed.
// The vector does not change afterwards: benchmarks address a corpus by its index, and main walks
// the same list again for the table.
std::vector<Corpus>& corpora() {
    static std::vector<Corpus> c = [] {
        const size_t size = 8 << 20;
        std::vector<Corpus> v;
        auto add = [&](std::string name, const std::vector<uint8_t>& data, int level, int strategy,
                       bool real = false) {
            // An empty input gets no corpus and therefore no benchmarks, which also keeps main's
            // division by the data size away from zero.
            if (data.empty()) return;
            std::vector<uint8_t> stream = compress(data, level, strategy);
            v.push_back({std::move(name), data, std::move(stream), real});
        };
        // Real files first: this program's own binary and the repository's texts.
        std::vector<uint8_t> program = file_bytes("/proc/self/exe");
        // Cut to the same 8 MiB limit as the texts, so the time per pass stays bounded however
        // large the binary is.
        if (program.size() > size) program.resize(size);
        const std::vector<uint8_t> texts = source_texts(size);
        for (int level : {1, 6, 9})
            add("program/" + std::to_string(level), program, level, Z_DEFAULT_STRATEGY, true);
        for (int level : {1, 6, 9})
            add("sources/" + std::to_string(level), texts, level, Z_DEFAULT_STRATEGY, true);
        // Generated data for the block kinds and strategies real files rarely show.
        add("text/6", make_text(size), 6, Z_DEFAULT_STRATEGY);
        add("binary/6", make_binary(size), 6, Z_DEFAULT_STRATEGY);
        // Z_RLE only looks for matches at distance one, so the decoder's work is mostly
        // overlapping copies that repeat a single byte.
        add("runs/rle", make_runs(size), 6, Z_RLE);
        // Z_HUFFMAN_ONLY emits no matches at all, so each output byte is decoded as a literal
        // symbol.
        add("text/huffman", make_text(size), 6, Z_HUFFMAN_ONLY);
        // Z_FIXED keeps to the predefined Huffman codes, so no code tables are sent in the blocks.
        add("text/fixed", make_text(size), 6, Z_FIXED);
        add("random/6", make_random(size), 6, Z_DEFAULT_STRATEGY);
        return v;
    }();
    return c;
}

// Measures the growing-vector form. clear() keeps the capacity, so the reserve has to allocate in
// the first iteration but not in later ones as long as the vector keeps its storage.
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
    // Compared once after the loop, so the check costs no measured time; it sees the output of the
    // last iteration.
    if (out != c.data) state.SkipWithError("wrong output");
    state.SetBytesProcessed(int64_t(state.iterations() * c.data.size()));
}

// The fixed-size output form, which the section reader uses for the sections it places:
// into a buffer made beforehand, on the same terms as libdeflate.
void vanteo_into(benchmark::State& state, size_t index) {
    const Corpus& c = corpora()[index];
    // Allocated and zeroed before the loop, so neither the allocation nor the first touch of its
    // pages is timed.
    std::vector<uint8_t> out(c.data.size());
    size_t produced = 0;
    for (auto _ : state) {
        if (!zlib_inflate_into(c.stream.data(), c.stream.size(), out.data(), out.size(), &produced)) {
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
        // uncompress reads the buffer's capacity from this variable and writes the decoded length
        // back, so it is set anew for each iteration.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, c.stream.data(), uLong(c.stream.size())) != Z_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * c.data.size()));
}

#ifdef TNRX_HAVE_LIBDEFLATE
void libdeflate(benchmark::State& state, size_t index) {
    const Corpus& c = corpora()[index];
    std::vector<uint8_t> out(c.data.size());
    // One decompressor serves all iterations, which keeps its allocation out of the times.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t size = 0;
        if (libdeflate_zlib_decompress(d, c.stream.data(), c.stream.size(), out.data(), out.size(), &size) !=
            LIBDEFLATE_SUCCESS) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations() * c.data.size()));
}
#endif

}  // namespace

// Registers one benchmark per decoder and corpus, runs them, then builds the table from the
// medians. The names tie these steps together: a "decoder/corpus" string must be the same in the
// registration, in the ratio list and in the median_ns lookups below.
int main(int argc, char** argv) {
    std::vector<tnrx::bench::Ratio> ratios;
    for (size_t i = 0; i < corpora().size(); ++i) {
        const std::string& n = corpora()[i].name;
        benchmark::RegisterBenchmark(("vanteo/" + n).c_str(), vanteo, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib/" + n).c_str(), system_zlib, i)->Unit(benchmark::kMillisecond);
        ratios.push_back({"vanteo/" + n, "zlib/" + n, true});
#ifdef TNRX_HAVE_LIBDEFLATE
        benchmark::RegisterBenchmark(("libdeflate/" + n).c_str(), libdeflate, i)
            ->Unit(benchmark::kMillisecond);
        ratios.push_back({"vanteo/" + n, "libdeflate/" + n, true});
        benchmark::RegisterBenchmark(("vanteo_into/" + n).c_str(), vanteo_into, i)
            ->Unit(benchmark::kMillisecond);
        ratios.push_back({"vanteo_into/" + n, "libdeflate/" + n, true});
#endif
    }
    tnrx::bench::MedianReporter reporter(ratios);
    if (!tnrx::bench::run_benchmarks(argc, argv, reporter, 3)) return 1;
    // Speed ratios per corpus (above 1: Vanteo is faster) and their geometric means.
    // The last column: the fixed-size output form against libdeflate.
    std::printf("\n%-14s %9s %11s %8s %12s\n", "corpus", "vs zlib", "vs libdeflate", "packed", "into buffer");
    // Logarithms are summed so that speed-ups and slow-downs weigh alike: ratios of 2.0 and 0.5
    // add up to 0 and give a mean of 1.00x, where an arithmetic mean would give 1.25x. Each sum
    // has its own count, as not every corpus enters every mean.
    double log_zlib = 0, log_deflate = 0, log_real = 0, log_into = 0, log_into_real = 0;
    int count_zlib = 0, count_deflate = 0, count_real = 0, count_into = 0, count_into_real = 0;
    for (const Corpus& c : corpora()) {
        const double v = reporter.median_ns("vanteo/" + c.name);
        // The other decoder's time is divided by Vanteo's: 30 ms against 10 ms gives 3.00x.
        const double z = reporter.median_ns("zlib/" + c.name) / v;
        const double d = reporter.median_ns("libdeflate/" + c.name) / v;
        const double f =
            reporter.median_ns("libdeflate/" + c.name) / reporter.median_ns("vanteo_into/" + c.name);
        // A ratio that is infinite or not a number is left out of both sum and count; a single one
        // would otherwise spoil the whole mean.
        if (std::isfinite(z)) log_zlib += std::log(z), ++count_zlib;
        if (std::isfinite(d)) log_deflate += std::log(d), ++count_deflate;
        if (std::isfinite(d) && c.real) log_real += std::log(d), ++count_real;
        if (std::isfinite(f)) log_into += std::log(f), ++count_into;
        if (std::isfinite(f) && c.real) log_into_real += std::log(f), ++count_into_real;
        // The packed column is the compressed size as a share of the original, so 2 MiB for 8 MiB
        // of data shows as 25.0% and a lower figure means a denser stream.
        std::printf("%-14s %8.2fx %12.2fx %7.1f%% %11.2fx\n", c.name.c_str(), z, d,
                    100.0 * double(c.stream.size()) / double(c.data.size()), f);
    }
    // A mean without a single usable ratio is not printed, which also avoids dividing by a count
    // of zero.
    if (count_zlib) std::printf("geometric mean: %.2fx zlib's speed\n", std::exp(log_zlib / count_zlib));
    if (count_deflate)
        std::printf("geometric mean: %.2fx libdeflate's speed\n", std::exp(log_deflate / count_deflate));
    if (count_real)
        std::printf("geometric mean of the real files: %.2fx libdeflate's speed\n",
                    std::exp(log_real / count_real));
    // The real-file figure has its own count and is shown as 0.00x when no real corpus
    // contributed.
    if (count_into)
        std::printf("into a buffer: geometric mean %.2fx libdeflate's speed, of the real files %.2fx\n",
                    std::exp(log_into / count_into),
                    count_into_real ? std::exp(log_into_real / count_into_real) : 0.0);
    return 0;
}
