// Start-up of a game-sized executable: an RPX of the game's size written by the RPX writer
// when the benchmark starts (40 MiB of code-like .text, rodata and data, all compressed;
// about 100,000 relocations; every import of the game's import list), then each step the
// start-up takes on it timed on its own: reading the file, reading the sections (which
// inflates them), applying the relocations and collecting the imports, and mapping the
// sections into a fresh guest memory; then all of them after the file's read as the
// start-up takes them, inflating straight into guest memory. The natural limit printed
// beside them: copying the inflated image once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "runtime/loader/elf_reader.h"
#include "runtime/loader/guest_placement.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/loader/rpl_loader.h"
#include "runtime/writers/rpx_writer.h"

using namespace tnrx;

namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kText = 0x02000000, kTextSize = 40u << 20;
constexpr uint32_t kRodata = 0x10000000, kRodataSize = 4u << 20;
constexpr uint32_t kData = 0x10400000, kDataSize = 2u << 20;
constexpr uint32_t kRelocations = 100000;

// Code-like words: a few instruction forms with varying fields, address tables, zeros.
Bytes code_like(size_t size, uint32_t seed) {
    static const uint32_t ops[] = {0x7C0802A6, 0x9421FFF0, 0x93E1000C, 0x7C7F1B78, 0x48000001,
                                   0x3C600000, 0x38630000, 0x80010014, 0x4E800020, 0x60000000};
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(size + 256);
    while (b.size() < size) {
        const unsigned what = rng() % 10;
        for (size_t i = 0, n = 1 + rng() % 64; i < n; ++i) {
            uint32_t w = what < 7   ? ops[rng() % 10] | (rng() % 4 == 0 ? (rng() & 0xFFFF) : 0)
                         : what < 9 ? 0x02000000 + (rng() & 0x3FFFFC)
                                    : 0;
            for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
        }
    }
    b.resize(size);
    return b;
}

struct Fixture {
    stdfs::path dir, rpx;
    size_t file_size = 0, imports = 0, inflated = 0;
    Bytes image;
    std::vector<ElfSection> sections;
};
Fixture g;

void set_up() {
    std::string pattern = (stdfs::temp_directory_path() / "tnrx-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    g.dir = pattern;
    g.rpx = g.dir / "game.rpx";

    RpxWriter w;
    const uint16_t text =
        w.add_progbits(".text", kText, code_like(kTextSize, 1), rpx::shf_alloc | rpx::shf_execinstr);
    const uint16_t rodata = w.add_progbits(".rodata", kRodata, code_like(kRodataSize, 2));
    const uint16_t data =
        w.add_progbits(".data", kData, code_like(kDataSize, 3), rpx::shf_alloc | rpx::shf_write);
    for (uint16_t s : {text, rodata, data}) w.section(s).compress = true;
    w.add_nobits(".bss", 0x10800000, 8u << 20);

    // Every import of the game's list, module by module, at its own slot.
    std::ifstream list(std::string(TNRX_SOURCE_DIR) + "/runtime/calls/import_stubs.txt");
    std::string line, module;
    std::vector<std::string> names;
    std::vector<uint32_t> symbols;
    uint32_t slot = 0xC0000000;
    auto flush = [&] {
        if (names.empty()) return;
        std::vector<uint32_t> s = w.add_imports(module, slot, names);
        symbols.insert(symbols.end(), s.begin(), s.end());
        slot += uint32_t(names.size()) * 8 + 0x100;
        g.imports += names.size();
        names.clear();
    };
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "module") {
            flush();
            words >> module;
        } else {
            names.push_back(first);
        }
    }
    flush();
    if (symbols.empty()) {
        std::fprintf(stderr, "no imports read from the import list\n");
        std::abort();
    }
    // Relocations as a linker leaves them: branches to imports, address pairs and words.
    std::mt19937 rng(9);
    for (uint32_t i = 0; i < kRelocations; ++i) {
        const uint32_t symbol = symbols[rng() % symbols.size()];
        switch (rng() % 4) {
            case 0:
            case 1:
                w.add_relocation(text, kText + (rng() % (kTextSize / 4)) * 4, symbol, rpx::r_ppc_rel24);
                break;
            case 2: {
                const uint32_t at = kText + (rng() % (kTextSize / 8)) * 8;
                w.add_relocation(text, at + 2, symbol, rpx::r_ppc_addr16_ha);
                w.add_relocation(text, at + 6, symbol, rpx::r_ppc_addr16_lo);
                ++i;
                break;
            }
            default:
                w.add_relocation(data, kData + (rng() % (kDataSize / 4)) * 4, symbol, rpx::r_ppc_addr32);
                break;
        }
    }
    w.set_compress_tables(true);
    std::string error;
    if (!w.write(g.rpx, &error)) {
        std::fprintf(stderr, "cannot write the RPX: %s\n", error.c_str());
        std::abort();
    }
    std::ifstream in(g.rpx, std::ios::binary);
    g.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    g.file_size = g.image.size();
    auto sections = read_elf_sections(g.image, &error);
    if (!sections) {
        std::fprintf(stderr, "cannot read the RPX: %s\n", error.c_str());
        std::abort();
    }
    g.sections = std::move(*sections);
    for (const ElfSection& s : g.sections) g.inflated += s.data.size();
}

void BM_ReadFile(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(g.rpx, std::ios::binary);
        Bytes image(g.file_size);
        in.read(reinterpret_cast<char*>(image.data()), std::streamsize(image.size()));
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_ReadSections(benchmark::State& state) {
    for (auto _ : state) {
        auto sections = read_elf_sections(g.image, nullptr);
        if (!sections) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(sections->data());
    }
}
BENCHMARK(BM_ReadSections)->Unit(benchmark::kMillisecond);

void BM_Relocate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ElfSection> sections = g.sections;
        state.ResumeTiming();
        auto module = load_rpl_module(std::move(sections), nullptr);
        if (!module) return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(module->imports.data());
    }
    state.counters["imports"] = double(g.imports);
}
BENCHMARK(BM_Relocate)->Unit(benchmark::kMillisecond);

// A fresh guest memory each time: reserving it, committing the sections and copying them
// in (the page faults of the first touch included), as the start-up does.
void BM_MapSections(benchmark::State& state) {
    for (auto _ : state) {
        GuestMemory memory;
        for (const ElfSection& s : g.sections) {
            if (s.addr == 0 || s.addr >= 0xC0000000u || s.size == 0 || (s.type != 1 && s.type != 8)) continue;
            if (!memory.commit_guest_range(s.addr, s.size)) return state.SkipWithError("commit failed");
            if (!s.data.empty()) std::memcpy(memory.base + s.addr, s.data.data(), s.data.size());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapSections)->Unit(benchmark::kMillisecond);

// The start-up as it runs: a fresh guest memory, the sections read straight into their
// committed guest pages, the relocations applied there and the mapping's commits (which
// then copy nothing). Releasing the guest memory is timed too.
void BM_LoadIntoGuest(benchmark::State& state) {
    for (auto _ : state) {
        GuestMemory memory;
        auto module = load_rpl(g.image, nullptr, guest_section_placer(memory));
        if (!module) return state.SkipWithError("load failed");
        for (const ElfSection& s : module->sections) {
            if (!is_guest_mapped_section(s)) continue;
            if (!memory.commit_guest_range(s.addr, s.size)) return state.SkipWithError("commit failed");
            if (s.type == 1 && !s.placed) return state.SkipWithError("a section was not placed");
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadIntoGuest)->Unit(benchmark::kMillisecond);

void BM_CopyInflatedImage(benchmark::State& state) {
    Bytes out(g.inflated);
    for (auto _ : state) {
        size_t at = 0;
        for (const ElfSection& s : g.sections) {
            std::memcpy(out.data() + at, s.data.data(), s.data.size());
            at += s.data.size();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyInflatedImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    set_up();
    tnrx::bench::MedianReporter reporter({{"BM_ReadSections", "BM_CopyInflatedImage"},
                                          {"BM_Relocate", "BM_CopyInflatedImage"},
                                          {"BM_MapSections", "BM_CopyInflatedImage"},
                                          {"BM_LoadIntoGuest", "BM_CopyInflatedImage"}});
    const bool ran = tnrx::bench::run_benchmarks(argc, argv, reporter, 3);
    std::printf("executable: %.1f MiB on disk, %.1f MiB inflated, %zu imports, %u relocations\n",
                double(g.file_size) / 1048576.0, double(g.inflated) / 1048576.0, g.imports, kRelocations);
    const double total = reporter.median_ns("BM_ReadFile") + reporter.median_ns("BM_ReadSections") +
                         reporter.median_ns("BM_Relocate") + reporter.median_ns("BM_MapSections");
    if (total > 0) std::printf("start-up steps together: %.1f ms\n", total / 1e6);
    const double in_place = reporter.median_ns("BM_ReadFile") + reporter.median_ns("BM_LoadIntoGuest");
    if (in_place > 0)
        std::printf("start-up steps together, inflating into guest memory: %.1f ms\n", in_place / 1e6);
    std::error_code ec;
    stdfs::remove_all(g.dir, ec);
    return ran ? 0 : 1;
}
