// CPU time of the AX mixer for one second of audio (334 frames of 3 ms) with all 96
// voices playing (ADPCM and PCM16, resampled, a quarter ramped, a third filtered, on two to four TV
// channels), against the second of real time that the audio covers; prints the share
// of one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/bench_report.h"
#include "os/audio/ax_mix.h"
#include "os/audio/ax_voice.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/ops/ops_memory.h"

using namespace tnrx;

namespace {

using namespace tnrx::os;

constexpr uint32_t kData = 0x10000000;
constexpr uint32_t kDataBytes = 1 << 20;
constexpr int kFramesPerSecond = 334;  // 333.3 frames of 3 ms

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

GuestMemory& bench_memory() {
    static GuestMemory* m = [] {
        auto* mem = new GuestMemory;
        mem->commit_guest_range(kData, kDataBytes);
        mem->commit_guest_range(GuestMemory::kHleAreaStart, 0x10000);
        ax_voice_state().ax_voice_block = mem->alloc_hle_object(kAxVoiceBlockSize, 32);
        // Noise-like bytes: every ADPCM nibble and PCM16 sample is busy.
        uint32_t x = 12345;
        for (uint32_t i = 0; i < kDataBytes; ++i) {
            x = x * 1664525u + 1013904223u;
            mem->base[kData + i] = uint8_t(x >> 24);
        }
        return mem;
    }();
    return *m;
}

void start_all_voices() {
    AxVoiceState& ax = ax_voice_state();
    std::lock_guard lock(ax.ax_voice_mutex);
    for (int i = 0; i < kAxVoiceCount; ++i) {
        ax_reset_voice(i, 1);
        AxVoice& v = ax.ax_voices[i];
        v.playing = 1;
        v.loop = 1;
        v.format = i % 2 == 0 ? kAxFormatAdpcm : kAxFormatPcm16;
        v.data_address = kData + uint32_t(i) * 8192;
        v.loop_offset = 0;
        v.current_offset = 0;
        v.end_offset = v.format == kAxFormatAdpcm ? 16 * 1000 - 1 : 4000 - 1;
        for (int k = 0; k < 16; ++k) v.adpcm_coefs[k] = int16_t((k % 2 ? -900 : 1900) + 10 * k);
        v.ratio = 0x8000 + uint32_t(i) * 0x300;  // 0.5 to about 1.6
        v.volume = 0.5f;
        v.volume_delta = i % 4 == 1 ? 1e-6f : 0.0f;  // a quarter of the voices ramp
        v.lpf_on = i % 3 == 0;
        v.lpf_a0 = 0.6f;
        v.lpf_b0 = -0.3f;
        v.tv_mix[0][0] = {0.7f, 0};
        v.tv_mix[1][0] = {0.7f, 0};
        if (i % 4 == 0) {
            v.tv_mix[2][0] = {0.4f, 0};
            v.tv_mix[4][0] = {0.3f, -1e-6f};
        }
    }
}

// The share of one core of each repetition, in run order.
std::vector<double> g_shares;

void BM_MixOneSecondOf96Voices(benchmark::State& state) {
    uint8_t* mem = bench_memory().base;
    start_all_voices();
    float channels[6][kAxFrameSamples];
    uint8_t bytes[kAxFrameBytes];
    double cpu = 0;
    int64_t seconds = 0;
    for (auto _ : state) {
        const double t0 = thread_cpu_seconds();
        for (int f = 0; f < kFramesPerSecond; ++f) {
            ax_mix_voices(mem, channels, false);
            ax_downmix(channels, bytes);
            benchmark::DoNotOptimize(bytes);
        }
        cpu += thread_cpu_seconds() - t0;
        ++seconds;
    }
    // Real time is the limit: the mixer must produce one second of audio per second.
    const double share = cpu / double(seconds);
    state.counters["cpu_ms_per_audio_s"] = share * 1000.0;
    state.counters["share_of_one_core_pct"] = share * 100.0;
    g_shares.push_back(share);
}
BENCHMARK(BM_MixOneSecondOf96Voices)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter;
    const bool ran = tnrx::bench::run_benchmarks(argc, argv, reporter);
    if (!g_shares.empty()) {
        const double share =
            reporter.median_counter("BM_MixOneSecondOf96Voices", "cpu_ms_per_audio_s") / 1000.0;
        const auto [lo, hi] = std::minmax_element(g_shares.begin(), g_shares.end());
        std::printf(
            "AX mixer, 96 voices: %.2f ms CPU per second of audio = %.3f%% of one core "
            "(goal under 2%%; median of %zu runs; min %.3f%%, max %.3f%%; load average %s)\n",
            share * 1000.0, share * 100.0, g_shares.size(), *lo * 100.0, *hi * 100.0,
            tnrx::bench::MedianReporter::load_average().c_str());
    }
    return ran ? 0 : 1;
}
