// The renderer's pipelines across runs: the prewarm of the pipelines recorded in
// pipelines.bin (parsed keys, cached shaders and layouts prepared here, built on worker
// threads), and the saving of the Vulkan pipeline cache.
#include <thread>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/pipeline_files/pipeline_cache_file.h"
#include "gfx/renderer/pipeline_files/pipeline_prewarm.h"
#include "gfx/renderer/pipelines/graphics_pipeline.h"
#include "gfx/renderer/pipelines/pipeline_key.h"

namespace tnrx::gfx {

size_t VkRenderer::prewarm_pipelines(std::function<void(uint64_t done, uint64_t total)> progress) {
    const PipelineDevice pipeline_device{device, context.physical_device, pipeline_cache, debug_flags};
    PrewarmHooks hooks;
    hooks.known = [this](const std::string& key_bytes) { return pipelines.count(key_bytes) != 0; };
    hooks.prepare = [this, pipeline_device](const std::string& key_bytes) -> std::function<VkPipeline()> {
        PipelineKey key;
        if (!parse_pipeline_key(key_bytes, key)) return {};
        const uint64_t keys[3] = {key.vertex_shader, key.pixel_shader, key.geometry_shader};
        LoadedShader* shaders[3] = {};
        for (uint32_t stage = 0; stage < 3; ++stage) {
            if (stage == 2 && keys[2] == 0) break;
            LoadedShader* s = load_cached_shader(stage, keys[stage]);
            if (!s || !s->loaded) return {};  // no shader of that key in the cache
            shaders[stage] = s;
        }
        const VkPipelineLayout layout =
            pipeline_layouts.get(shaders[0]->set_layout, shaders[1]->set_layout,
                                 shaders[2] ? shaders[2]->set_layout : VK_NULL_HANDLE);
        if (!layout) return {};
        pipelines[key_bytes] = VK_NULL_HANDLE;  // a later copy of the record is skipped
        const VkShaderModule modules[3] = {shaders[0]->module, shaders[1]->module,
                                           shaders[2] ? shaders[2]->module : VK_NULL_HANDLE};
        return [pipeline_device, key, layout, m0 = modules[0], m1 = modules[1], m2 = modules[2]] {
            const VkShaderModule stages[3] = {m0, m1, m2};
            return create_graphics_pipeline(pipeline_device, key, layout, stages);
        };
    };
    hooks.store = [this](const std::string& key_bytes, VkPipeline pipeline) {
        pipelines[key_bytes] = pipeline;
    };
    hooks.progress = std::move(progress);
    hooks.warn = [this](const std::string& text) { warn_once(text); };
    const size_t built =
        prewarm_recorded_pipelines(pipeline_folder, hooks, std::thread::hardware_concurrency());
    // The prewarmed pipelines alone are no reason to save the pipeline cache.
    pipelines_at_last_save = pipelines.size();
    return built;
}

void VkRenderer::save_pipeline_cache() {
    // Said once per reason: the next save (1800 frames on) tries again, and a folder that
    // stays unwritable would otherwise repeat the line all run.
    std::string why;
    if (!save_pipeline_cache_file(device, pipeline_cache, pipeline_folder, pipelines.size(),
                                  pipelines_at_last_save, &why) &&
        !why.empty())
        warn_once(why);
}

}  // namespace tnrx::gfx
