// .wua read throughput: every file of a 64 MiB archive read sequentially, against
// decompressing the same blocks with zstd directly (the natural limit), and the cost of
// a 4-byte read at a random place. The archive is generated at start in a temp folder.
// The direct side that does the reader's work reads the stored bytes from the archive file
// with the reader's host reads (the same ranges, into one kept buffer) before decompressing;
// a second direct side decompresses from a copy of the file in memory, so the cost of
// reading the file at all (the kernel's copy out of the page cache) shows as its own ratio.
// Ratios are of medians over 15 interleaved repetitions of wall time; the process's CPU
// time per pass is printed beside them, so that work moved to another thread would show.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

#include "bench/bench_report.h"
#include "fs/writers/wua_writer.h"
#include "fs/wua_archive.h"

namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kFiles = 64;
constexpr std::size_t kFileSize = 1 << 20;  // 64 files of 1 MiB

struct Block {
    bool raw;
    Bytes stored;
};

// One host read of the reader's: consecutive blocks [first, first + count) of one offset
// record, whose stored bytes lie at [at, at + size) in the file.
struct HostRead {
    std::size_t first, count;
    uint64_t at, size;
};

struct Fixture {
    stdfs::path dir;
    std::shared_ptr<tnrx::fs::WuaArchive> archive;
    std::shared_ptr<tnrx::fs::Tree> tree;
    std::vector<std::string> files;
    std::vector<Block> blocks;
    std::vector<HostRead> reads;
    int fd = -1;
    uint64_t stream_bytes = 0;
};
Fixture g;

// Game-like data: runs of words from a small vocabulary mixed with incompressible spans.
Bytes make_data(uint32_t seed) {
    static const char* words[] = {"vertex ", "texture ", "monster ",         "quest ", "item ",
                                  "0000",    "ffff",     "\x01\x00\x00\x00", "model ", "anim "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(kFileSize);
    while (out.size() < kFileSize) {
        if (rng() % 4 == 0) {
            for (int i = 0; i < 512; ++i) out.push_back(static_cast<uint8_t>(rng()));
        } else {
            for (int i = 0; i < 64; ++i) {
                const char* w = words[rng() % 10];
                out.insert(out.end(), w, w + std::strlen(w));
            }
        }
    }
    out.resize(kFileSize);
    return out;
}

// CPU time of every thread of the process, in ms.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

uint64_t be(const Bytes& b, std::size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
}

// The writer's pages are dropped once they are on disk, so that the archive's page cache is
// filled by reads, as a real archive's is. Left as the writer's small writes made it, the
// cache is built of small pieces that take the kernel longer to copy out (measured here: the
// direct read from the file about 8 % slower than from memory, against about 1 % faster).
void drop_cached_pages(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
        std::abort();
    }
    ::close(fd);
}

void set_up() {
    std::string pattern = (stdfs::temp_directory_path() / "tnrx-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    g.dir = pattern;
    tnrx::fs::WuaWriter writer;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = "title/content/f" + std::to_string(i) + ".bin";
        writer.add_file(name, make_data(static_cast<uint32_t>(i)));
        g.files.push_back("content/f" + std::to_string(i) + ".bin");
    }
    std::string error;
    if (!writer.write(g.dir / "bench.wua", &error)) {
        std::fprintf(stderr, "cannot write the archive: %s\n", error.c_str());
        std::abort();
    }
    drop_cached_pages(g.dir / "bench.wua");
    g.archive = tnrx::fs::WuaArchive::open(g.dir / "bench.wua", &error);
    if (!g.archive) std::abort();
    g.tree = g.archive->subtree("title");

    // The stored blocks, for decompressing them without the reader.
    std::ifstream in(g.dir / "bench.wua", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t footer = file.size() - 144;
    uint64_t data_offset = be(file, footer, 8);
    std::size_t records = be(file, footer + 16, 8);
    std::size_t record_count = be(file, footer + 24, 8) / 40;
    uint64_t blocks = (uint64_t{kFiles} * kFileSize + 65535) / 65536;
    for (uint64_t b = 0; b < blocks && b / 16 < record_count; ++b) {
        std::size_t rec = records + 40 * (b / 16);
        uint64_t pos = be(file, rec, 8);
        for (uint64_t k = 0; k < b % 16; ++k) pos += be(file, rec + 8 + 2 * k, 2) + 1;
        uint64_t code = be(file, rec + 8 + 2 * (b % 16), 2);
        std::size_t n = static_cast<std::size_t>(code + 1);
        const uint64_t at = data_offset + pos;
        g.blocks.push_back(Block{code == 0xFFFF, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                       file.begin() + static_cast<std::ptrdiff_t>(at + n))});
        // Grouped as the reader groups them: within one record, up to its host-read size.
        HostRead* last = g.reads.empty() ? nullptr : &g.reads.back();
        if (last && b % 16 != 0 && last->size + n <= tnrx::fs::kWuaHostReadBytes) {
            ++last->count;
            last->size += n;
        } else {
            g.reads.push_back(HostRead{static_cast<std::size_t>(b), 1, at, n});
        }
    }
    g.fd = ::open((g.dir / "bench.wua").c_str(), O_RDONLY | O_CLOEXEC);
    if (g.fd < 0) std::abort();
    g.stream_bytes = uint64_t{kFiles} * kFileSize;
}

void BM_ArchiveSequential(benchmark::State& state) {
    Bytes buf(1 << 20);
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        for (const auto& name : g.files) {
            auto file = g.tree->open(name);
            for (uint64_t at = 0; at < file->size(); at += buf.size()) {
                benchmark::DoNotOptimize(file->read(at, buf.data(), buf.size()));
            }
        }
    }
    state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu) / double(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g.stream_bytes));
}
BENCHMARK(BM_ArchiveSequential)->Unit(benchmark::kMillisecond);

// Both direct sides put the blocks where the archive read puts them: block i at
// (i mod 16) * 64 KiB of the same 1 MiB buffer, so all write the same amount of memory in
// the same pattern.
void decompress_block(ZSTD_DCtx* dctx, const uint8_t* stored, std::size_t i, uint8_t* buffer) {
    const Block& b = g.blocks[i];
    uint8_t* out = buffer + (i % 16) * 65536;
    if (b.raw) {
        std::memcpy(out, stored, 65536);
    } else {
        benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, out, 65536, stored, b.stored.size()));
    }
    benchmark::ClobberMemory();
}

void BM_ZstdDirectFile(benchmark::State& state) {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    Bytes buffer(1 << 20);
    Bytes stored(tnrx::fs::kWuaHostReadBytes);
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        for (const HostRead& r : g.reads) {
            if (::pread(g.fd, stored.data(), r.size, static_cast<off_t>(r.at)) !=
                static_cast<ssize_t>(r.size)) {
                std::abort();
            }
            const uint8_t* in = stored.data();
            for (std::size_t i = r.first; i < r.first + r.count; ++i) {
                decompress_block(dctx, in, i, buffer.data());
                in += g.blocks[i].stored.size();
            }
        }
    }
    state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu) / double(state.iterations());
    ZSTD_freeDCtx(dctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g.blocks.size() * 65536));
}
BENCHMARK(BM_ZstdDirectFile)->Unit(benchmark::kMillisecond);

void BM_ZstdDirectMemory(benchmark::State& state) {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    Bytes buffer(1 << 20);
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        for (std::size_t i = 0; i < g.blocks.size(); ++i) {
            decompress_block(dctx, g.blocks[i].stored.data(), i, buffer.data());
        }
    }
    state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu) / double(state.iterations());
    ZSTD_freeDCtx(dctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g.blocks.size() * 65536));
}
BENCHMARK(BM_ZstdDirectMemory)->Unit(benchmark::kMillisecond);

void BM_RandomRead4(benchmark::State& state) {
    std::vector<std::unique_ptr<tnrx::fs::FileReader>> files;
    for (const auto& name : g.files) files.push_back(g.tree->open(name));
    std::mt19937_64 rng(42);
    uint32_t word = 0;
    for (auto _ : state) {
        uint64_t r = rng();
        auto& f = files[r % files.size()];
        benchmark::DoNotOptimize(f->read((r >> 8) % (kFileSize - 4), &word, 4));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomRead4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    set_up();
    tnrx::bench::MedianReporter reporter({{"BM_ArchiveSequential", "BM_ZstdDirectFile", true},
                                          {"BM_ArchiveSequential", "BM_ZstdDirectMemory", true},
                                          {"BM_ZstdDirectFile", "BM_ZstdDirectMemory", true}});
    const bool ran = tnrx::bench::run_benchmarks(argc, argv, reporter, 15);
    std::size_t compressed = 0, stored = 0;
    for (const Block& b : g.blocks) {
        compressed += !b.raw;
        stored += b.stored.size();
    }
    std::printf(
        "archive: %d files, %.0f MiB in %.1f MiB stored, %zu blocks (%zu zstd), "
        "%zu host reads per pass\n",
        kFiles, g.stream_bytes / 1048576.0, stored / 1048576.0, g.blocks.size(), compressed, g.reads.size());
    const double archive_cpu = reporter.median_counter("BM_ArchiveSequential", "process_cpu_ms");
    const double file_cpu = reporter.median_counter("BM_ZstdDirectFile", "process_cpu_ms");
    const double memory_cpu = reporter.median_counter("BM_ZstdDirectMemory", "process_cpu_ms");
    if (archive_cpu > 0 && file_cpu > 0 && memory_cpu > 0) {
        std::printf(
            "process CPU time per pass: archive %.1f ms, direct zstd from the file %.1f ms "
            "(%.2fx), from memory %.1f ms (%.2fx)\n",
            archive_cpu, file_cpu, archive_cpu / file_cpu, memory_cpu, archive_cpu / memory_cpu);
    }
    const double random_ns = reporter.median_ns("BM_RandomRead4");
    const double block_ns = reporter.median_ns("BM_ZstdDirectMemory") / double(g.blocks.size());
    if (random_ns > 0 && block_ns > 0) {
        std::printf(
            "a 4-byte random read takes %.2fx the time of one block decompressed directly "
            "(%.0f ns vs %.0f ns)\n",
            random_ns / block_ns, random_ns, block_ns);
    }
    const stdfs::path dir = g.dir;
    ::close(g.fd);
    g = Fixture{};
    std::error_code ec;
    stdfs::remove_all(dir, ec);
    return ran ? 0 : 1;
}
