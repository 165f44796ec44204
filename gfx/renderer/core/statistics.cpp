// The end-of-run report from what this build of the renderer counts.
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/draw/draw_stages.h"
#include "gfx/renderer/report/renderer_statistics.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::gfx {

// Builds the report in two steps: it copies the current counts out of the renderer's parts into
// one plain RendererCounters, then has format_renderer_statistics turn that into text. Nothing is
// reset, so a later call reports running totals again. The draw stages are read through stages_,
// which must exist by then.
std::string VkRenderer::statistics() {
    RendererCounters c;
    c.draws = counters_.draws();
    c.skipped = counters_.skipped();
    c.skips = counters_.skips();
    c.pipelines = pipelines.size();
    c.shaders = shaders_.loaded_count();
    c.render_targets = target_map_.size();
    c.textures = texture_images_.images().size();
    c.uploads = counters_.uploads();
    c.targets_recreated = counters_.targets_recreated();
    c.texture_hashes = counters_.texture_hashes();
    c.vertex_conversions = vertex_cache.vertex_conversions;
    c.index_conversions = index_cache.index_conversions;
    c.vertex_cache_bytes = vertex_cache.cache_bytes;
    c.vertex_bytes = vertex_cache.bytes_streamed;
    c.uniform_bytes = stages_->stage_sets.uniform_bytes_streamed();
    c.gpu_ms = frames_.gpu_ms_samples;
    c.streamed_mb = frames_.streamed_mb_samples;
    // Without guest memory these three fields keep the values RendererCounters starts with.
    if (GuestMemory* memory = guest_memory()) {
        c.write_watch = true;
        // The two counts are loaded one after the other, so they need not belong to the same
        // moment.
        c.write_watch_passes = memory->watch_passes.load();
        c.written_pages = memory->dirty_pages.load();
    }
    c.pack_files = packs.index.size();
    c.replaced = packs.replaced;
    c.dumped = packs.dumped_textures();
    return format_renderer_statistics(c);
}

}  // namespace tnrx::gfx
