// Graphics pipelines by the byte form of their key. An entry may hold null: recorded but
// not built yet, or its creation failed (the next draw with that key tries again). Used
// under the GX2 lock or by the prewarm's calling thread.
#pragma once

#include <vulkan/vulkan.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace tnrx::gfx {

using PipelineMap = std::unordered_map<std::string, VkPipeline>;

// The pipeline for the key bytes: found, or built by create when the entry is empty.
// created is set when this call built it (the caller then logs the key); null when
// create failed, the empty entry staying in the map.
VkPipeline find_or_create_pipeline(PipelineMap& map, const std::string& key_bytes,
                                   const std::function<VkPipeline()>& create, bool& created);

// Destroys every pipeline in the map and empties it.
void destroy_pipelines(VkDevice device, PipelineMap& map);

}  // namespace tnrx::gfx
