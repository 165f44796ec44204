/*
 * Creates buffers and images bound to memory of their own, and builds a one-target graphics
 * pipeline from a short description. Buffer and image creation run the same steps: create the
 * object, ask for its memory requirements, allocate, bind, and hand the handles out once all of
 * that has worked. The pipeline takes its fixed state from here and the rest from the description,
 * then passes through the compatibility layer just before creation, so it works with or without
 * dynamic rendering. Nothing is stored between calls.
 */
#include "gfx/vulkan/vk_objects.h"

#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"

namespace tnrx::gfx {
namespace {

// Memory of the first type with `wanted` for requirements req; VK_NULL_HANDLE when none.
VkDeviceMemory allocate(VkDevice device, VkPhysicalDevice physical, const VkMemoryRequirements& req,
                        VkMemoryPropertyFlags wanted) {
    // The type is searched among those the object's requirements allow, so the requirements must
    // be read from the created object first. The size also comes from them, as it may exceed what
    // the caller asked for.
    const int type = find_memory_type(physical, req.memoryTypeBits, wanted);
    if (type < 0) return VK_NULL_HANDLE;
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = static_cast<uint32_t>(type);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device, &mai, nullptr, &memory) != VK_SUCCESS) return VK_NULL_HANDLE;
    return memory;
}

}  // namespace

// The out values are cleared first and set again only at the end, with the work done in locals, so
// a failure at any step leaves them null. Old handles in them are overwritten, not destroyed, so
// the caller releases those beforehand. When `mapped` is given, `wanted` must include the
// host-visible property, since other memory cannot be mapped.
bool create_bound_buffer(VkDevice device, VkPhysicalDevice physical, VkDeviceSize size,
                         VkBufferUsageFlags usage, VkMemoryPropertyFlags wanted, VkBuffer& buffer,
                         VkDeviceMemory& memory, void** mapped) {
    buffer = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    if (mapped) *mapped = nullptr;
    VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bci.size = size;
    bci.usage = usage;
    bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer made = VK_NULL_HANDLE;
    if (vkCreateBuffer(device, &bci, nullptr, &made) != VK_SUCCESS) return false;
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device, made, &req);
    VkDeviceMemory held = allocate(device, physical, req, wanted);
    void* pointer = nullptr;
    // The order matters: a failed allocation skips the bind, and a failed bind skips the map. One
    // cleanup serves all three cases, because freeing the memory also ends any mapping.
    if (!held || vkBindBufferMemory(device, made, held, 0) != VK_SUCCESS ||
        (mapped && vkMapMemory(device, held, 0, VK_WHOLE_SIZE, 0, &pointer) != VK_SUCCESS)) {
        if (held) vkFreeMemory(device, held, nullptr);
        vkDestroyBuffer(device, made, nullptr);
        return false;
    }
    buffer = made;
    memory = held;
    if (mapped) *mapped = pointer;
    return true;
}

// Same order and same all-or-nothing rule as the buffer, without the mapping step; `info` is
// passed to the driver as given.
bool create_bound_image(VkDevice device, VkPhysicalDevice physical, const VkImageCreateInfo& info,
                        VkMemoryPropertyFlags wanted, VkImage& image, VkDeviceMemory& memory) {
    image = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    VkImage made = VK_NULL_HANDLE;
    if (vkCreateImage(device, &info, nullptr, &made) != VK_SUCCESS) return false;
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device, made, &req);
    VkDeviceMemory held = allocate(device, physical, req, wanted);
    if (!held || vkBindImageMemory(device, made, held, 0) != VK_SUCCESS) {
        if (held) vkFreeMemory(device, held, nullptr);
        vkDestroyImage(device, made, nullptr);
        return false;
    }
    image = made;
    memory = held;
    return true;
}

// Starting in the undefined layout, the image needs a layout transition before its first use. The
// single level and layer match the range that image_layout_barrier covers for a colour image.
VkImageCreateInfo image_2d_info(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage) {
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = format;
    ici.extent = {width, height, 1};
    ici.mipLevels = 1;
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = usage;
    ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return ici;
}

// The create info points into `desc` and into structs on this stack frame, so they all have to
// stay in place until vkCreateGraphicsPipelines returns.
VkPipeline create_colour_pipeline(VkDevice device, const ColourPipelineDesc& desc) {
    if (!desc.vertex || !desc.fragment || !desc.layout) return VK_NULL_HANDLE;
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = desc.vertex;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = desc.fragment;
    stages[1].pName = "main";
    // With no bindings or attributes, the vertex shader has to work out its positions itself, for
    // example from the vertex index.
    const VkPipelineVertexInputStateCreateInfo no_vertices{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Only the counts are given, the values being dynamic: whoever draws must set one viewport and
    // one scissor in the command buffer first.
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blending.attachmentCount = 1;
    // A default `blend` has an empty colour write mask, so the caller must set the mask or the
    // pipeline writes no colour.
    blending.pAttachments = &desc.blend;
    for (int i = 0; i < 4; ++i) blending.blendConstants[i] = desc.blend_constants[i];
    const VkPipelineDepthStencilStateCreateInfo depth{
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;
    // The one colour attachment here must agree with the blend state's count of one. The depth and
    // stencil formats stay undefined, so passes using this pipeline have no such attachment.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &desc.format;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // This struct has to head the chain, because patch_pipeline_rendering takes it out only from
    // there; anything chained further belongs behind it.
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = desc.vertex_input ? desc.vertex_input : &no_vertices;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = desc.depth_stencil_state ? &depth : nullptr;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = desc.layout;
    // Must run after the chain is set and before creation, as it may change both the chain and the
    // render pass.
    patch_pipeline_rendering(&info, &rendering);
    if (!vk_compat_dynamic_rendering() && !info.renderPass) return VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(device, desc.cache, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

}  // namespace tnrx::gfx
