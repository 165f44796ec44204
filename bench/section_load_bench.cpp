// Loading one large compressed section straight into a fresh guest memory, at three sizes:
// with the placer the start-up uses, whose helper thread maps the section's pages ahead of
// the decoder, against a placer that only commits the pages (the decoder's writes then
// take every page fault). The guest memory's reservation and release are not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "runtime/loader/elf_reader.h"
#include "runtime/loader/guest_placement.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/writers/rpx_writer.h"

using namespace tnrx;

namespace {

constexpr uint32_t kAddress = 0x02000000;
constexpr int kSizesMiB[] = {8, 32, 128};

// Words as compiled code leaves them: a handful of forms, some with a varying low half,
// runs of branches into the section and zeros; it compresses about as code does.
std::vector<uint8_t> code_words(size_t size, uint32_t seed) {
    static const uint32_t forms[] = {0x7C0802A6, 0x9421FFE0, 0x93C10018, 0x7C9E2378,
                                     0x3D200000, 0x81290000, 0x4E800020, 0x38210020};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        const unsigned kind = rng() % 8;
        uint32_t w = kind < 6    ? forms[rng() % 8] | (kind == 0 ? rng() & 0xFFFF : 0)
                     : kind == 6 ? 0x48000001 | (rng() & 0xFFFFC)
                                 : 0;
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(w >> s));
    }
    out.resize(size);
    return out;
}

// One image per size, written once.
const std::vector<uint8_t>& image_of(int mib) {
    static std::map<int, std::vector<uint8_t>> images;
    std::vector<uint8_t>& image = images[mib];
    if (image.empty()) {
        RpxWriter w;
        const uint16_t text = w.add_progbits(".text", kAddress, code_words(size_t(mib) << 20, uint32_t(mib)),
                                             rpx::shf_alloc | rpx::shf_execinstr);
        w.section(text).compress = true;
        image = w.build();
    }
    return image;
}

// A placer that commits the section's pages and maps none of them ahead.
SectionPlacer committing_placer(GuestMemory& memory) {
    return [&memory](const ElfSection& s) -> uint8_t* {
        if (!is_guest_mapped_section(s) || s.type != 1) return nullptr;
        return memory.commit_guest_range(s.addr, s.size) ? memory.base + s.addr : nullptr;
    };
}

template <bool Helper>
void BM_Load(benchmark::State& state) {
    const std::vector<uint8_t>& image = image_of(int(state.range(0)));
    std::unique_ptr<GuestMemory> memory;
    for (auto _ : state) {
        state.PauseTiming();
        memory.reset();
        memory = std::make_unique<GuestMemory>();
        state.ResumeTiming();
        auto sections = read_elf_sections(
            image, nullptr, Helper ? guest_section_placer(*memory) : committing_placer(*memory));
        if (!sections || !(*sections)[1].placed) return state.SkipWithError("the section was not placed");
        benchmark::DoNotOptimize(sections->data());
    }
    memory.reset();  // after the loop: not timed
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}
void BM_LoadMappedAhead(benchmark::State& state) { BM_Load<true>(state); }
void BM_LoadFaulting(benchmark::State& state) { BM_Load<false>(state); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<tnrx::bench::Ratio> ratios;
    for (int mib : kSizesMiB) {
        benchmark::RegisterBenchmark("BM_LoadMappedAhead", BM_LoadMappedAhead)
            ->Arg(mib)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LoadFaulting", BM_LoadFaulting)
            ->Arg(mib)
            ->Unit(benchmark::kMillisecond);
        const std::string n = std::to_string(mib);
        ratios.push_back({"BM_LoadMappedAhead/" + n, "BM_LoadFaulting/" + n, true});
    }
    tnrx::bench::MedianReporter reporter(ratios);
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
