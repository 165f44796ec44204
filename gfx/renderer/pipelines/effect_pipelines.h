// The post-effect pipeline family: one full-screen triangle (post.vert) with a fragment
// module, one colour target and one of three blend kinds, by (module, format, blend);
// and the effects' shader modules, from the SPIR-V made when Vanteo was built. Used under
// the GX2 lock; owns its modules and pipelines until destroy().
#pragma once

#include <vulkan/vulkan.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/renderer/effects/effect_shaders.h"

namespace tnrx::gfx {

// 0 none; 1 multiply (colour = destination x source, alpha kept); 2 constant factor
// (0.1 x new + 0.9 x old).
enum EffectBlend : uint32_t { kEffectBlendNone = 0, kEffectBlendMultiply = 1, kEffectBlendConstant = 2 };

class EffectPipelines {
public:
    // warn: the renderer's once-per-text warning (the text without its prefix).
    EffectPipelines(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                    std::function<void(const std::string&)> warn);
    EffectPipelines(const EffectPipelines&) = delete;
    EffectPipelines& operator=(const EffectPipelines&) = delete;
    ~EffectPipelines() { destroy(); }

    // SPIR-V to a shader module, kept until destroy(); null on failure with error replaced by
    // "<name>: shader module creation failed".
    VkShaderModule effect_module(const std::vector<uint32_t>& words, const std::string& name,
                                 std::string& error);
    // The module of shader name among shaders (built when Vanteo was): null with error set to
    // its compile error, to "<name>: no source" when it is not there, or as effect_module sets it.
    VkShaderModule shader_module(const std::vector<EffectShaderSpirv>& shaders, const std::string& name,
                                 std::string& error);
    // Uses a vertex module made by effect_module (post.vert, the full-screen triangle) as the
    // vertex stage of every effect pipeline.
    void set_post_vert(VkShaderModule module) { post_vert_ = module; }
    // The pipeline for the combination, made on first request; a failure is warned once per
    // format, stays null and is not retried.
    VkPipeline effect_pipeline(VkShaderModule fragment, VkFormat format, EffectBlend blend);
    void destroy();

private:
    VkDevice device_;
    VkPipelineCache cache_;
    VkPipelineLayout layout_;
    std::function<void(const std::string&)> warn_;
    VkShaderModule post_vert_ = VK_NULL_HANDLE;
    std::vector<VkShaderModule> modules_;
    std::map<std::tuple<VkShaderModule, VkFormat, EffectBlend>, VkPipeline> pipelines_;
};

}  // namespace tnrx::gfx
