// The GX2 entry points of the start-up, the guest main thread, the launcher and the game
// patches; without a renderer those that reach it do nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "gfx/gx2/gx2.h"
#include "gfx/gx2/gx2_state.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::gfx {

void gx2_save_pipeline_cache() {
    const Gx2Lock lock;
    if (gx2().renderer) gx2().renderer->save_pipeline_cache();
}

void gx2_print_statistics() {
    // At an exit limit guest threads still draw: what the report shows is taken under the
    // lock they draw under, and printed after it.
    std::string renderer_text;
    char gx2_text[512];
    {
        const Gx2Lock lock;
        Gx2Globals& g = gx2();
        if (g.renderer) renderer_text = g.renderer->statistics() + "\n";
        std::snprintf(gx2_text, sizeof gx2_text,
                      "gx2: %llu draws, %llu clears, %llu surface copies, %llu display-list commands "
                      "replayed; last frame %zu "
                      "draws, TV image %ux%u\n"
                      "gx2: CPU surface work %.0f ms clears, %.0f ms copies, %.0f ms scan-out\n",
                      static_cast<unsigned long long>(g.draws.load()),
                      static_cast<unsigned long long>(g.clears.load()),
                      static_cast<unsigned long long>(g.surface_copies.load()),
                      static_cast<unsigned long long>(g.replayed_cmds.load()), g.last_frame_draws.size(),
                      g.cpu_tv_width, g.cpu_tv_height, static_cast<double>(g.cpu_clear_ns.load()) / 1e6,
                      static_cast<double>(g.cpu_copy_ns.load()) / 1e6,
                      static_cast<double>(g.cpu_scan_out_ns.load()) / 1e6);
    }
    std::fputs(renderer_text.c_str(), stdout);
    std::fputs(gx2_text, stdout);
}

std::string gx2_resource_counts() {
    const Gx2Lock lock;
    return gx2().renderer ? gx2().renderer->resource_counts() : std::string();
}

void gx2_prewarm_pipelines(std::function<void(uint64_t done, uint64_t total)> progress) {
    // The prewarm fills the renderer's maps and its count of pipelines at the last save,
    // which an end of the run on the host main thread reads (report, cache save) under the
    // lock: the lock is held until the prewarm is done.
    const Gx2Lock lock;
    Gx2Globals& g = gx2();
    if (!g.renderer) return;
    const auto start = std::chrono::steady_clock::now();
    const size_t built = g.renderer->prewarm_pipelines(std::move(progress));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (built > 0) std::printf("pipelines: %zu built from earlier runs in %.1f s\n", built, seconds);
}

void gx2_set_effects(const EffectSwitches& effects) {
    if (gx2().renderer) gx2().renderer->set_effects(effects);
}

void gx2_set_texture_packs(bool on) {
    if (gx2().renderer) gx2().renderer->set_texture_packs(on);
}

void gx2_set_texture_dumping(bool on) {
    if (gx2().renderer) gx2().renderer->set_texture_dumping(on);
}

uint64_t gx2_dumped_texture_count() { return gx2().renderer ? gx2().renderer->dumped_textures() : 0; }

void gx2_dump_next_frame() {
    const Gx2Lock lock;
    gx2().frame_dump_set.insert(hle_state()->frame_count.load() + 2);
}

void gx2_schedule_frame_dumps(int count, uint32_t step) {
    const Gx2Lock lock;
    for (int i = 0; i < count; ++i)
        gx2().frame_dump_set.insert(hle_state()->frame_count.load() + 2 + step * static_cast<uint32_t>(i));
}

}  // namespace tnrx::gfx
