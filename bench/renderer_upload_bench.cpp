// Texture upload of a tiled 1024x1024 RGBA8 surface with all its mips beside memcpy of the
// same bytes, measured in the same run: as the guest thread pays for it (gathered from tiled
// guest memory into streaming memory and recorded into the frame), and with the frame
// submitted and waited for (the device's copy included); and that frame round trip with
// nothing in it. Needs a Vulkan device (lavapipe:
// VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/present/presenter.h"
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/targets/surface_format.h"
#include "gfx/surface/surface_layout.h"

namespace {

using namespace tnrx::gfx;

constexpr uint32_t kSide = 1024, kLevels = 11, kImage = 0x100000;

struct World {
    Presenter presenter;
    std::vector<uint8_t> guest;
    std::unique_ptr<Renderer> owner;
    VkRenderer* vk = nullptr;
    SurfaceDesc surface;
    std::unique_ptr<GpuImage> image;
    size_t bytes = 0;  // what one upload gathers

    bool open() {
        if (!presenter.presenter_open("Vanteo", 1280, 720, true)) return false;
        SurfaceLayout l;
        l.width = kSide, l.height = kSide, l.format = 0x1A, l.tile_mode = 4, l.mip_levels = kLevels,
        l.use = 1;
        calc_surface_layout(l);
        guest.assign(kImage + l.image_size + l.mip_size, 0);
        for (size_t i = kImage; i < guest.size(); ++i) guest[i] = uint8_t(i * 31);
        surface.width = kSide, surface.height = kSide, surface.format = 0x1A, surface.tile_mode = l.tile_mode;
        surface.mip_levels = kLevels, surface.use = 1, surface.image = kImage,
        surface.image_size = l.image_size;
        surface.mips = kImage + l.image_size, surface.mip_size = l.mip_size, surface.pitch = l.pitch;
        surface.swizzle = l.swizzle;
        std::memcpy(surface.mip_offsets, l.mip_offsets, sizeof(surface.mip_offsets));
        create_vk_renderer(owner, *presenter.vulkan_context(), guest.data(), "shaders", nullptr);
        if (!owner) return false;
        vk = static_cast<VkRenderer*>(owner.get());
        image = vk->create_image(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, kSide, kSide, 1, false,
                                 VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                 VK_IMAGE_ASPECT_COLOR_BIT, kLevels);
        for (uint32_t level = 0; level < kLevels; ++level) {
            const size_t side = std::max(1u, kSide >> level);
            bytes += side * side * 4;
        }
        return image != nullptr;
    }
    ~World() {
        if (vk && image) vk->destroy_image(*image);
    }
};

World* g_world = nullptr;

// One upload per iteration, then the frame submitted and waited for. With TimeFrameEnd the
// whole round trip is timed (the device's copy included); without, only the upload as the
// guest thread pays for it: gathered into staging memory and recorded into the frame.
template <bool TimeFrameEnd>
void upload_each_frame(benchmark::State& state) {
    World& w = *g_world;
    const SurfaceFormatInfo info = latte_surface_format(0x1A);
    const uint64_t before = w.vk->counters().uploads();
    for (auto _ : state) {
        w.vk->upload_texture(*w.image, w.surface, info, 1, nullptr, nullptr);
        if (!TimeFrameEnd) state.PauseTiming();
        w.vk->end_frame();
        w.vk->wait_last_submission();
        if (!TimeFrameEnd) state.ResumeTiming();
    }
    if (w.vk->counters().uploads() - before != uint64_t(state.iterations()))
        state.SkipWithError("the upload was declined");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes));
}

void BM_UploadTiledWithMips(benchmark::State& state) { upload_each_frame<true>(state); }
void BM_UploadRecorded(benchmark::State& state) { upload_each_frame<false>(state); }

// A frame with nothing recorded but the begin, submitted and waited for.
void BM_EmptyFrame(benchmark::State& state) {
    World& w = *g_world;
    for (auto _ : state) {
        w.vk->begin_frame_slot();
        w.vk->end_frame();
        w.vk->wait_last_submission();
    }
}

void BM_MemcpySameBytes(benchmark::State& state) {
    World& w = *g_world;
    std::vector<uint8_t> a(w.bytes, 1), b(w.bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), w.bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes));
}

BENCHMARK(BM_UploadTiledWithMips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadRecorded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (!world.open()) {
        std::fprintf(stderr, "no Vulkan device or renderer: %s\n", world.presenter.error.c_str());
        return 1;
    }
    g_world = &world;
    std::printf("upload of %zu bytes (1024x1024 RGBA8, 2D tiled, %u levels)\n", world.bytes, kLevels);
    tnrx::bench::MedianReporter reporter({{"BM_UploadTiledWithMips", "BM_MemcpySameBytes", false},
                                          {"BM_UploadRecorded", "BM_MemcpySameBytes", false},
                                          {"BM_EmptyFrame", "BM_MemcpySameBytes", false}});
    const bool ok = tnrx::bench::run_benchmarks(argc, argv, reporter);
    return ok ? 0 : 1;
}
