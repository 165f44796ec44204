// Decodes one 1080p stream (made with ffmpeg and libx264 at start) through the h264
// handlers, NV12 pictures into guest memory and an output call per picture, and with
// the ffmpeg command-line decoder (one thread, NV12 out) on the same stream; prints the
// frames per second of each and, at the end, the ratio of the two median times over the
// interleaved repetitions (each iteration decodes the same 120 frames on both sides).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_report.h"
#include "os/h264/h264_decoder.h"
#include "runtime/guest_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"
#include "tests/os/h264/h264_streams.h"

using namespace tnrx;

namespace {

// Four slots of 0x400000 bytes run from here to 0x21000000, exactly where kBitstream starts, so a
// larger slot or a fifth one would run into the bitstream. An unpadded 1920x1080 NV12 picture
// takes 3,110,400 of a slot's 4,194,304 bytes.
constexpr uint32_t kPictures = 0x20000000;
constexpr uint32_t kSlot = 0x400000;
constexpr uint32_t kBitstream = 0x21000000;
// Middle of the 64 KiB that setup() commits at 0x60000000, which leaves 32 KiB on either side of
// the stack pointer.
constexpr uint32_t kStack = 0x60008000;
constexpr uint32_t kKey = 0x10000000;
constexpr int kFrames = 120;

// The folder is kept together with the stream because the command-line benchmark reads the stream
// again by its path.
struct Setup {
    TempFolder folder;
    GuestMemory memory;
    tnrx::test::H264TestStream stream;
    uint32_t callback = 0;
};

// Counts output callbacks. The callback is a plain function without captures, so the count has to
// be a global; the handler benchmark resets it in each iteration.
uint32_t g_pictures = 0;
void on_picture(GuestContext*, uint8_t*) { ++g_pictures; }

// Built on the first call and never deleted, so the memory that hle_state() points to stays valid
// until the process ends. Both benchmarks call it before they start a clock, which keeps making
// the stream out of the times.
Setup& setup() {
    static Setup* s = [] {
        auto* s = new Setup;
        s->memory.commit_guest_range(kPictures, 4 * kSlot);
        s->memory.commit_guest_range(kBitstream, 0x400000);
        s->memory.commit_guest_range(0x10000000, 0x10000);
        s->memory.commit_guest_range(0x60000000, 0x10000);
        s->memory.commit_guest_range(GuestMemory::kHleAreaStart, 0x100000);
        hle_state()->memory = &s->memory;
        tnrx::os::register_h264();
        s->callback = make_guest_thunk(on_picture);
        s->stream = tnrx::test::make_h264_stream(s->folder, "bench1080", 1920, 1080, "main", kFrames);
        return s;
    }();
    return *s;
}

// Runs one handler with a fresh, zeroed register context. The context is dropped afterwards, so
// nothing the handler leaves in it is looked at. Callers must have run setup() first, since the
// name is looked up before the setup() in the argument list is evaluated.
void call(const char* name, uint32_t r3, uint32_t r4 = 0, uint32_t r5 = 0, double f1 = 0) {
    GuestContext ctx{};
    ctx.r[1] = kStack;
    ctx.r[3] = r3;
    ctx.r[4] = r4;
    ctx.r[5] = r5;
    ctx.f[1].ps0 = f1;
    find_hle(name)(&ctx, setup().memory.base);
}

void BM_H264Handlers1080p(benchmark::State& state) {
    Setup& s = setup();
    if (s.stream.access_units.size() != kFrames) {
        state.SkipWithError("cannot make the test stream with ffmpeg");
        return;
    }
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The clock covers opening and closing the decoder too, as the other side's time covers
        // the whole ffmpeg process.
        const auto start = std::chrono::steady_clock::now();
        call("h264.H264DECInitParam", 0, kKey);
        call("h264.H264DECSetParam_FPTR_OUTPUT", kKey, s.callback);
        call("h264.H264DECSetParam_OUTPUT_PER_FRAME", kKey, 1);
        call("h264.H264DECOpen", kKey);
        call("h264.H264DECBegin", kKey);
        g_pictures = 0;
        for (size_t i = 0; i < s.stream.access_units.size(); ++i) {
            const auto& au = s.stream.access_units[i];
            // Every access unit overwrites the one before at the same address and must fit the 4
            // MiB committed there. The copy is part of the measured time.
            std::memcpy(s.memory.base + kBitstream, au.data(), au.size());
            call("h264.H264DECSetBitstream", kKey, kBitstream, uint32_t(au.size()), double(i));
            // The output slots are used in rotation: unit 5 goes to slot 1, at 0x20400000.
            call("h264.H264DECExecute", kKey, kPictures + uint32_t(i % 4) * kSlot);
        }
        call("h264.H264DECEnd", kKey);
        call("h264.H264DECClose", kKey);
        // Read only after End and Close, so that callbacks made during those calls count as well.
        frames += g_pictures;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fps"] = double(frames) / seconds;
}

void BM_FfmpegCommandLine1080p(benchmark::State& state) {
    Setup& s = setup();
    if (s.stream.access_units.size() != kFrames) {
        state.SkipWithError("cannot make the test stream with ffmpeg");
        return;
    }
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i '" +
                                s.stream.path + "' -f rawvideo -pix_fmt nv12 -y /dev/null";
    double seconds = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!tnrx::test::run_command(command)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The output goes to /dev/null and is not counted; a successful run is taken as all 120
        // frames.
        frames += kFrames;
    }
    state.counters["fps"] = double(frames) / seconds;
}

// One iteration is one decode of the whole stream. Real time is needed because the ffmpeg work
// happens in a child process, which this thread's CPU time does not include.
BENCHMARK(BM_H264Handlers1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCommandLine1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter({{"BM_H264Handlers1080p", "BM_FfmpegCommandLine1080p", true}});
    if (!tnrx::bench::run_benchmarks(argc, argv, reporter)) return 1;
    const double handlers = reporter.median_counter("BM_H264Handlers1080p", "fps");
    const double ffmpeg = reporter.median_counter("BM_FfmpegCommandLine1080p", "fps");
    if (handlers > 0 && ffmpeg > 0) {
        std::printf(
            "h264 1080p decode (medians): handlers %.1f frames/s, ffmpeg command line (1 thread) %.1f "
            "frames/s\n",
            handlers, ffmpeg);
    }
    return 0;
}
