// The renderer's effect start-up as a start runs it now (shader modules from the SPIR-V made
// when Vanteo was built, the vignette pipeline) against the same step with the effect
// shaders compiled from GLSL first, as every start did before. Needs a Vulkan device
// (lavapipe: VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/present/presenter.h"
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/effects/effect_shaders.h"

namespace {

using namespace tnrx::gfx;

struct World {
    Presenter presenter;
    std::vector<uint8_t> guest = std::vector<uint8_t>(1 << 20);
    std::unique_ptr<Renderer> owner;
    VkRenderer* vk = nullptr;

    bool open() {
        if (!presenter.presenter_open("Vanteo", 1280, 720, true)) return false;
        create_vk_renderer(owner, *presenter.vulkan_context(), guest.data(), "shaders", nullptr);
        vk = static_cast<VkRenderer*>(owner.get());
        return vk != nullptr;
    }
};

World* g_world = nullptr;

void BM_EffectsFromBuiltSpirv(benchmark::State& state) {
    for (auto _ : state) {
        g_world->vk->destroy_effect_objects();
        g_world->vk->compile_effects(built_effect_shaders());
    }
    if (!g_world->vk->effect_objects().vignette) state.SkipWithError("no vignette pipeline");
}
BENCHMARK(BM_EffectsFromBuiltSpirv)->Unit(benchmark::kMillisecond);

void BM_EffectsCompiledFromGlsl(benchmark::State& state) {
    for (auto _ : state) {
        g_world->vk->destroy_effect_objects();
        g_world->vk->compile_effects(compile_effect_sources(effect_shader_sources()));
    }
    if (!g_world->vk->effect_objects().vignette) state.SkipWithError("no vignette pipeline");
}
BENCHMARK(BM_EffectsCompiledFromGlsl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (!world.open()) {
        std::fprintf(stderr, "no Vulkan device or renderer: %s\n", world.presenter.error.c_str());
        return 1;
    }
    g_world = &world;
    tnrx::bench::MedianReporter reporter({{"BM_EffectsFromBuiltSpirv", "BM_EffectsCompiledFromGlsl", false}});
    const bool ok = tnrx::bench::run_benchmarks(argc, argv, reporter);
    return ok ? 0 : 1;
}
