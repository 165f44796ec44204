/*
 * Creates shader modules and colour pipelines for effects, and owns them until destroy(). A named
 * shader is looked up and made into a module, whose handle then selects a pipeline together with
 * the target format and blend mode. Pipelines are made on first request and kept in a map, all
 * sharing one layout and pipeline cache.
 */
#include "gfx/renderer/pipelines/effect_pipelines.h"

#include <utility>

#include "gfx/vulkan/vk_objects.h"

namespace tnrx::gfx {

EffectPipelines::EffectPipelines(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                                 std::function<void(const std::string&)> warn)
    : device_(device), cache_(cache), layout_(layout), warn_(std::move(warn)) {}

VkShaderModule EffectPipelines::shader_module(const std::vector<EffectShaderSpirv>& shaders,
                                              const std::string& name, std::string& error) {
    // The first entry with the name decides, even when it holds no words.
    for (const EffectShaderSpirv& s : shaders) {
        if (s.name != name) continue;
        // A shader that did not compile when Vanteo was built fails here as it would have.
        if (s.words.empty()) {
            error = s.error;
            return VK_NULL_HANDLE;
        }
        return effect_module(s.words, s.name, error);
    }
    error = name + ": no source";
    return VK_NULL_HANDLE;
}

VkShaderModule EffectPipelines::effect_module(const std::vector<uint32_t>& words, const std::string& name,
                                              std::string& error) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes: 5 words give 20.
    info.codeSize = words.size() * sizeof(uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device_, &info, nullptr, &module) != VK_SUCCESS) {
        error = name + ": shader module creation failed";
        return VK_NULL_HANDLE;
    }
    // Each successful call adds a new module, even for the same words. Callers should keep the
    // handle, because a new one also misses the pipelines already built for the old one.
    modules_.push_back(module);
    return module;
}

VkPipeline EffectPipelines::effect_pipeline(VkShaderModule fragment, VkFormat format, EffectBlend blend) {
    // The vertex shader is not part of the key, so post_vert_ must be set before the first
    // request; changing it later does not affect pipelines already in the map.
    const auto key = std::make_tuple(fragment, format, blend);
    if (auto it = pipelines_.find(key); it != pipelines_.end()) return it->second;

    constexpr VkColorComponentFlags kRgb =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    ColourPipelineDesc desc;
    desc.vertex = post_vert_;
    desc.fragment = fragment;
    desc.layout = layout_;
    desc.format = format;
    desc.cache = cache_;
    switch (blend) {
        case kEffectBlendMultiply:
            // Colour becomes destination times source: 0.5 drawn over 0.8 gives 0.4. The write
            // mask leaves the target's alpha as it was.
            desc.blend = {VK_TRUE,
                          VK_BLEND_FACTOR_ZERO,
                          VK_BLEND_FACTOR_SRC_COLOR,
                          VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ZERO,
                          VK_BLEND_FACTOR_ONE,
                          VK_BLEND_OP_ADD,
                          kRgb};
            break;
        case kEffectBlendConstant:
            desc.blend = {
                VK_TRUE,         VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
                VK_BLEND_OP_ADD, VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,
                VK_BLEND_OP_ADD, kRgb | VK_COLOR_COMPONENT_A_BIT};
            // With 0.1 as the constant, a tenth of the source is mixed with nine tenths of the
            // target: 1.0 over 0.5 gives 0.55.
            for (float& c : desc.blend_constants) c = 0.1f;
            break;
        default: desc.blend.colorWriteMask = kRgb | VK_COLOR_COMPONENT_A_BIT; break;
    }
    const VkPipeline pipeline = create_colour_pipeline(device_, desc);
    if (!pipeline && warn_)
        warn_("effect pipeline creation failed (format " + std::to_string(int(format)) + ")");
    // A null result is kept too, so a failing combination is neither retried nor warned about
    // again until destroy() empties the map.
    pipelines_.emplace(key, pipeline);
    return pipeline;
}

void EffectPipelines::destroy() {
    // Vulkan requires that submitted work no longer uses these pipelines. Clearing both containers
    // makes a second call harmless, since no handle is left to destroy twice.
    if (!device_) return;
    for (auto& [key, pipeline] : pipelines_)
        if (pipeline) vkDestroyPipeline(device_, pipeline, nullptr);
    pipelines_.clear();
    for (VkShaderModule m : modules_) vkDestroyShaderModule(device_, m, nullptr);
    modules_.clear();
    post_vert_ = VK_NULL_HANDLE;
}

}  // namespace tnrx::gfx
