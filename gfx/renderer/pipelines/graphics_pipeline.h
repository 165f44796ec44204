// Turns a PipelineKey into a Vulkan graphics pipeline: every attribute one
// R32G32B32A32_UINT at 16 bytes per input, viewport, scissor, blend constants, stencil
// masks and references (and depth bias factors) dynamic. create_graphics_pipeline may be
// called from several threads at once (it only creates into the shared pipeline cache).
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "gfx/renderer/pipelines/pipeline_key.h"

namespace tnrx::gfx {

// TNRX_RENDER_DEBUG bit that turns blending off in every pipeline.
constexpr uint32_t kDebugNoBlending = 2;

struct PipelineDevice {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPipelineCache cache = VK_NULL_HANDLE;
    uint32_t debug_flags = 0;
};

// Everything the create info points at; the pointers refer into the same object, so it
// is filled in place and never copied.
struct GraphicsPipelineState {
    VkPipelineShaderStageCreateInfo stages[3];
    VkVertexInputBindingDescription bindings[2];
    VkVertexInputAttributeDescription attributes[64];
    VkPipelineVertexInputStateCreateInfo vertex_input;
    VkPipelineInputAssemblyStateCreateInfo input_assembly;
    VkPipelineViewportDepthClipControlCreateInfoEXT depth_clip;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depth_stencil;
    VkPipelineColorBlendAttachmentState blend_attachments[8];
    VkPipelineColorBlendStateCreateInfo blend;
    VkDynamicState dynamic_states[7];
    VkPipelineDynamicStateCreateInfo dynamic;
    VkFormat color_formats[8];
    VkPipelineRenderingCreateInfo rendering;
    VkGraphicsPipelineCreateInfo info;

    GraphicsPipelineState() = default;
    GraphicsPipelineState(const GraphicsPipelineState&) = delete;
    GraphicsPipelineState& operator=(const GraphicsPipelineState&) = delete;
};

// Fills s from the key (shaders: vertex, pixel, geometry or null; blendable[i]: target i's
// format can blend). False, with s unusable, when the key's counts or enumerations lie
// outside what a pipeline can take (a damaged record).
bool fill_graphics_pipeline(GraphicsPipelineState& s, const PipelineKey& key, VkPipelineLayout layout,
                            const VkShaderModule shaders[3], uint32_t debug_flags, const bool blendable[8]);

// The pipeline, created in the device's pipeline cache, or null on failure (nothing printed).
// The rendering formats go through the compatibility layer, which supplies a render pass
// when dynamic rendering is not in use.
VkPipeline create_graphics_pipeline(const PipelineDevice& device, const PipelineKey& key,
                                    VkPipelineLayout layout, const VkShaderModule shaders[3]);

}  // namespace tnrx::gfx
