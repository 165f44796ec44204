/*
 * Builds one Vulkan pipeline from a key in two steps. fill_graphics_pipeline checks the key and
 * writes every create-info struct into one caller-owned object without calling Vulkan;
 * create_graphics_pipeline first asks the device which colour formats can blend, then runs the
 * fill, passes the result through the compatibility layer and creates the pipeline. The structs
 * point into that same object, so it must stay alive and in place until vkCreateGraphicsPipelines
 * returns. Counts are checked before they are used, because they index fixed-size arrays.
 */
#include "gfx/renderer/pipelines/graphics_pipeline.h"

#include "gfx/renderer/pipelines/pipeline_tables.h"
#include "gfx/vulkan/vk_compat.h"

namespace tnrx::gfx {
namespace {

// The compare mask, write mask and reference stay 0 here: all three are dynamic states, so the
// values set on the command buffer apply.
VkStencilOpState stencil_state(const uint32_t words[4]) {
    VkStencilOpState s{};
    s.compareOp = VkCompareOp(words[0]);
    s.passOp = VkStencilOp(words[1]);
    s.depthFailOp = VkStencilOp(words[2]);
    s.failOp = VkStencilOp(words[3]);
    return s;
}

// The limits match the arrays being filled: 32 + 32 attributes exactly fill the 64 entries of
// attributes, and 8 targets fill blend_attachments and color_formats. Stencil words are checked
// only with the stencil test on; 7 is the last value of both VkCompareOp and VkStencilOp.
bool key_in_range(const PipelineKey& k) {
    if (k.vertex_attribute_count > 32 || k.instance_attribute_count > 32 || k.color_count > 8) return false;
    if (k.topology > VK_PRIMITIVE_TOPOLOGY_PATCH_LIST) return false;
    if (k.stencil_test)
        for (int i = 0; i < 4; ++i)
            if (k.front_stencil[i] > 7 || k.back_stencil[i] > 7) return false;
    return true;
}

}  // namespace

bool fill_graphics_pipeline(GraphicsPipelineState& s, const PipelineKey& k, VkPipelineLayout layout,
                            const VkShaderModule shaders[3], uint32_t debug_flags, const bool blendable[8]) {
    if (!key_in_range(k)) return false;
    const VkShaderStageFlagBits stage_bits[3] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                                 VK_SHADER_STAGE_GEOMETRY_BIT};
    uint32_t stage_count = 0;
    for (int i = 0; i < 3; ++i) {
        // Present stages are packed without gaps, so stage_count is also the next free index:
        // without a geometry shader the array ends after two entries.
        if (!shaders[i]) continue;
        s.stages[stage_count] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        s.stages[stage_count].stage = stage_bits[i];
        s.stages[stage_count].module = shaders[i];
        s.stages[stage_count].pName = "main";
        ++stage_count;
    }

    // Vertex input: binding 0 per vertex, binding 1 per instance, 16 bytes per attribute.
    uint32_t binding_count = 0, attribute_count = 0;
    const struct {
        uint32_t count;
        const uint32_t* locations;
        VkVertexInputRate rate;
    } streams[2] = {{k.vertex_attribute_count, k.vertex_locations, VK_VERTEX_INPUT_RATE_VERTEX},
                    {k.instance_attribute_count, k.instance_locations, VK_VERTEX_INPUT_RATE_INSTANCE}};
    for (uint32_t b = 0; b < 2; ++b) {
        if (streams[b].count == 0) continue;
        // The binding number stays b even when the other stream is empty: with instance attributes
        // alone, the only description sits at index 0 but names binding 1. Three attributes give a
        // stride of 48 and offsets 0, 16 and 32. attribute_count runs on across both streams,
        // while the offset starts again at 0 for each.
        s.bindings[binding_count++] = {b, 16 * streams[b].count, streams[b].rate};
        for (uint32_t i = 0; i < streams[b].count; ++i)
            s.attributes[attribute_count++] = {streams[b].locations[i], b, VK_FORMAT_R32G32B32A32_UINT,
                                               16 * i};
    }
    s.vertex_input = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    s.vertex_input.vertexBindingDescriptionCount = binding_count;
    s.vertex_input.pVertexBindingDescriptions = s.bindings;
    s.vertex_input.vertexAttributeDescriptionCount = attribute_count;
    s.vertex_input.pVertexAttributeDescriptions = s.attributes;

    const VkPrimitiveTopology topology = VkPrimitiveTopology(k.topology);
    s.input_assembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    s.input_assembly.topology = topology;
    // Vulkan rejects primitive restart on list topologies unless an extra feature is enabled, so
    // it follows the topology.
    s.input_assembly.primitiveRestartEnable = topology_restarts(topology) ? VK_TRUE : VK_FALSE;

    s.viewport = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts stay part of the pipeline although the rectangles are dynamic, so they must be 1
    // while the viewport and scissor pointers stay null.
    s.viewport.viewportCount = 1;
    s.viewport.scissorCount = 1;
    // The extension struct is written and chained only on request; otherwise Vulkan's default clip
    // depth of 0 to 1 holds.
    if (k.negative_one_to_one) {
        s.depth_clip = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_DEPTH_CLIP_CONTROL_CREATE_INFO_EXT};
        s.depth_clip.negativeOneToOne = VK_TRUE;
        s.viewport.pNext = &s.depth_clip;
    }

    s.rasterization = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    s.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    s.rasterization.cullMode =
        (k.cull_front ? VK_CULL_MODE_FRONT_BIT : 0) | (k.cull_back ? VK_CULL_MODE_BACK_BIT : 0);
    s.rasterization.frontFace =
        k.front_face_clockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    s.rasterization.depthBiasEnable = k.depth_bias_enable ? VK_TRUE : VK_FALSE;
    s.rasterization.lineWidth = 1.0f;

    s.multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    s.multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    // Without a depth target, depth test and write are forced off whatever the key says.
    const bool has_depth = k.depth_format != 0;
    s.depth_stencil = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    s.depth_stencil.depthTestEnable = (k.depth_test && has_depth) ? VK_TRUE : VK_FALSE;
    s.depth_stencil.depthWriteEnable = (k.depth_write && has_depth) ? VK_TRUE : VK_FALSE;
    // key_in_range does not check this field, so the mask keeps it among the eight compare
    // operations: 9 would become 1, VK_COMPARE_OP_LESS.
    s.depth_stencil.depthCompareOp = VkCompareOp(k.depth_compare & 7);
    s.depth_stencil.stencilTestEnable = k.stencil_test ? VK_TRUE : VK_FALSE;
    s.depth_stencil.front = stencil_state(k.front_stencil);
    s.depth_stencil.back = stencil_state(k.back_stencil);

    for (uint32_t i = 0; i < k.color_count; ++i) {
        VkPipelineColorBlendAttachmentState& a = s.blend_attachments[i];
        a = {};
        const bool has_format = k.color_formats[i] != 0;
        // Blending needs a target in the slot, the debug bit clear, the key's request and a format
        // that can blend; Vulkan does not allow it on a format lacking that feature.
        a.blendEnable = (has_format && !(debug_flags & kDebugNoBlending) && k.blend_enable[i] && blendable[i])
                            ? VK_TRUE
                            : VK_FALSE;
        const uint32_t* codes = k.blend_codes[i];
        // Without separate alpha, the colour codes serve alpha too. For codes 4, 5, 0, 1, 0, 0
        // alpha then blends as source alpha, one minus source alpha, add; with separate alpha it
        // takes the last three: one, zero, add.
        const uint32_t* alpha = k.separate_alpha[i] ? codes + 3 : codes;
        a.srcColorBlendFactor = latte_blend_factor(codes[0]);
        a.dstColorBlendFactor = latte_blend_factor(codes[1]);
        a.colorBlendOp = latte_blend_op(codes[2]);
        a.srcAlphaBlendFactor = latte_blend_factor(alpha[0]);
        a.dstAlphaBlendFactor = latte_blend_factor(alpha[1]);
        a.alphaBlendOp = latte_blend_op(alpha[2]);
        // A slot without a target keeps its index but writes nothing. The key's low four bits
        // already have Vulkan's R, G, B, A order, so masking is enough.
        a.colorWriteMask = has_format ? (k.write_mask[i] & 15) : 0;
    }
    s.blend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    s.blend.attachmentCount = k.color_count;
    s.blend.pAttachments = s.blend_attachments;

    uint32_t dynamic_count = 0;
    for (VkDynamicState d : {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                             VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK,
                             VK_DYNAMIC_STATE_STENCIL_WRITE_MASK, VK_DYNAMIC_STATE_STENCIL_REFERENCE})
        s.dynamic_states[dynamic_count++] = d;
    // Declared only when the bias is on, so draws with such a pipeline must set the bias factors
    // first. This is the seventh state and fills dynamic_states; adding another means enlarging
    // that array.
    if (k.depth_bias_enable) s.dynamic_states[dynamic_count++] = VK_DYNAMIC_STATE_DEPTH_BIAS;
    s.dynamic = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    s.dynamic.dynamicStateCount = dynamic_count;
    s.dynamic.pDynamicStates = s.dynamic_states;

    // A format of 0 is VK_FORMAT_UNDEFINED, which marks an unused attachment and keeps later
    // targets at their own shader output index.
    for (uint32_t i = 0; i < k.color_count; ++i) s.color_formats[i] = VkFormat(k.color_formats[i]);
    const VkFormat depth = VkFormat(k.depth_format);
    s.rendering = {VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    s.rendering.colorAttachmentCount = k.color_count;
    s.rendering.pColorAttachmentFormats = s.color_formats;
    s.rendering.depthAttachmentFormat = depth;
    // A depth-only format may not be named as the stencil attachment: D32_SFLOAT gives UNDEFINED
    // here, while D24_UNORM_S8_UINT is named for both.
    s.rendering.stencilAttachmentFormat = depth_format_has_stencil(depth) ? depth : VK_FORMAT_UNDEFINED;

    s.info = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // The initializer above leaves renderPass null, which together with this chained struct
    // selects dynamic rendering.
    s.info.pNext = &s.rendering;
    s.info.stageCount = stage_count;
    s.info.pStages = s.stages;
    s.info.pVertexInputState = &s.vertex_input;
    s.info.pInputAssemblyState = &s.input_assembly;
    s.info.pViewportState = &s.viewport;
    s.info.pRasterizationState = &s.rasterization;
    s.info.pMultisampleState = &s.multisample;
    s.info.pDepthStencilState = &s.depth_stencil;
    s.info.pColorBlendState = &s.blend;
    s.info.pDynamicState = &s.dynamic;
    s.info.layout = layout;
    return true;
}

VkPipeline create_graphics_pipeline(const PipelineDevice& device, const PipelineKey& key,
                                    VkPipelineLayout layout, const VkShaderModule shaders[3]) {
    // The geometry shader alone may be null. color_count is tested here as well as in the fill,
    // because the loop below indexes blendable before the fill has checked the key.
    if (!layout || !shaders[0] || !shaders[1] || key.color_count > 8) return VK_NULL_HANDLE;
    bool blendable[8] = {};
    for (uint32_t i = 0; i < key.color_count; ++i) {
        if (!key.color_formats[i]) continue;
        VkFormatProperties props{};
        vkGetPhysicalDeviceFormatProperties(device.physical, VkFormat(key.color_formats[i]), &props);
        blendable[i] = props.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    }
    // s starts uninitialized; the fill writes the parts that the counts and pointers reach, so the
    // rest is not read by Vulkan.
    GraphicsPipelineState s;
    if (!fill_graphics_pipeline(s, key, layout, shaders, device.debug_flags, blendable))
        return VK_NULL_HANDLE;
    // Has to come after the fill, which sets both structs, and before creation, which reads them.
    patch_pipeline_rendering(&s.info, &s.rendering);
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(device.device, device.cache, 1, &s.info, nullptr, &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

}  // namespace tnrx::gfx
