// present_pixels of 1280x720 RGBA8 frames into a 1280x720 window (upload, blit, present;
// no vsync) against a plain memcpy of the same 3.5 MiB in the same run. The ratio is the
// frame time over the copy time: how many copies of the picture one present costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/present/presenter.h"
#include "tests/fixtures/xvfb_display.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

// One display and one window for the whole run (the library calls the benchmark several
// times), closed at exit so that the private Xvfb ends with the program.
struct Window {
    std::unique_ptr<XvfbDisplay> xvfb;
    tnrx::gfx::Presenter presenter;
    bool open = false;
};

Window& window() {
    static Window w;
    static const bool opened = [] {
        if (!std::getenv("DISPLAY")) w.xvfb = std::make_unique<XvfbDisplay>("1280x720x24");
        unsetenv("TNRX_VSYNC");
        w.open = w.presenter.presenter_open("Vanteo", kWidth, kHeight, false);
        return true;
    }();
    (void)opened;
    return w;
}

void BM_PresentPixels(benchmark::State& state) {
    Window& w = window();
    tnrx::gfx::Presenter& presenter = w.presenter;
    if (!w.open) {
        state.SkipWithError(presenter.error.c_str());
        return;
    }
    std::vector<uint8_t> frame(kBytes), copy(kBytes);
    for (size_t i = 0; i < kBytes; ++i) frame[i] = static_cast<uint8_t>(i * 7);

    // The natural limit: copying the picture's bytes once.
    const auto c0 = std::chrono::steady_clock::now();
    constexpr int kCopies = 200;
    for (int i = 0; i < kCopies; ++i) {
        frame[0] = static_cast<uint8_t>(i);
        std::memcpy(copy.data(), frame.data(), kBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double memcpy_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count() / kCopies;

    for (int i = 0; i < 5; ++i) presenter.present_pixels(frame.data(), kWidth, kHeight);  // warm-up
    const auto p0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        presenter.present_pixels(frame.data(), kWidth, kHeight);
        presenter.pump_events();
    }
    const double frame_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count() /
                           static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["frames_per_s"] = 1.0 / frame_s;
    state.counters["memcpy_frames_per_s"] = 1.0 / memcpy_s;
    // Above 1: one present costs that many memcpy's of the picture.
    state.counters["vs_memcpy"] = frame_s / memcpy_s;
    state.SetLabel(presenter.device_name());
}

BENCHMARK(BM_PresentPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
