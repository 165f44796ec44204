/*
 * Looks up pipelines by key bytes, building them on demand through a callback, and destroys them
 * together.
 */
#include "gfx/renderer/pipelines/pipeline_map.h"

namespace tnrx::gfx {

VkPipeline find_or_create_pipeline(PipelineMap& map, const std::string& key_bytes,
                                   const std::function<VkPipeline()>& create, bool& created) {
    created = false;
    // One lookup serves both finding and inserting; a null entry, new or old, leads to a call of
    // create.
    VkPipeline& entry = map.try_emplace(key_bytes, VK_NULL_HANDLE).first->second;
    if (!entry) {
        entry = create();
        created = entry != VK_NULL_HANDLE;
    }
    return entry;
}

void destroy_pipelines(VkDevice device, PipelineMap& map) {
    for (auto& [key, pipeline] : map)
        if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
    map.clear();
}

}  // namespace tnrx::gfx
