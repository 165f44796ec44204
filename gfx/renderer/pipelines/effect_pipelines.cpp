#include "gfx/renderer/pipelines/effect_pipelines.h"

#include <utility>

#include "gfx/vulkan/vk_compat.h"

namespace tnrx::gfx {

EffectPipelines::EffectPipelines(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                                 std::function<void(const std::string&)> warn)
    : device_(device), cache_(cache), layout_(layout), warn_(std::move(warn)) {}

VkShaderModule EffectPipelines::shader_module(const std::vector<EffectShaderSpirv>& shaders, const std::string& name,
                                              std::string& error) {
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
    info.codeSize = words.size() * sizeof(uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device_, &info, nullptr, &module) != VK_SUCCESS) {
        error = name + ": shader module creation failed";
        return VK_NULL_HANDLE;
    }
    modules_.push_back(module);
    return module;
}

VkPipeline EffectPipelines::effect_pipeline(VkShaderModule fragment, VkFormat format, EffectBlend blend) {
    const auto key = std::make_tuple(fragment, format, blend);
    if (auto it = pipelines_.find(key); it != pipelines_.end()) return it->second;

    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = post_vert_;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    stages[1].pName = "main";
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    constexpr VkColorComponentFlags kRgb =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    VkPipelineColorBlendAttachmentState target{};
    VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    switch (blend) {
    case kEffectBlendMultiply:
        target = {VK_TRUE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_OP_ADD,
                  VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD, kRgb};
        break;
    case kEffectBlendConstant:
        target = {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_OP_ADD,
                  VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA, VK_BLEND_OP_ADD,
                  kRgb | VK_COLOR_COMPONENT_A_BIT};
        for (float& c : blending.blendConstants) c = 0.1f;
        break;
    default:
        target.colorWriteMask = kRgb | VK_COLOR_COMPONENT_A_BIT;
        break;
    }
    blending.attachmentCount = 1;
    blending.pAttachments = &target;
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &format;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = layout_;
    patch_pipeline_rendering(&info, &rendering);

    VkPipeline pipeline = VK_NULL_HANDLE;
    if (!post_vert_ || !fragment || !layout_ ||
        vkCreateGraphicsPipelines(device_, cache_, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
        pipeline = VK_NULL_HANDLE;
        if (warn_) warn_("effect pipeline creation failed (format " + std::to_string(int(format)) + ")");
    }
    pipelines_.emplace(key, pipeline);
    return pipeline;
}

void EffectPipelines::destroy() {
    if (!device_) return;
    for (auto& [key, pipeline] : pipelines_)
        if (pipeline) vkDestroyPipeline(device_, pipeline, nullptr);
    pipelines_.clear();
    for (VkShaderModule m : modules_) vkDestroyShaderModule(device_, m, nullptr);
    modules_.clear();
    post_vert_ = VK_NULL_HANDLE;
}

}  // namespace tnrx::gfx
