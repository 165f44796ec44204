// Making Vulkan objects the same way everywhere: a buffer or an image with memory of its
// own (created, given memory of the first type with the wanted properties, bound, buffers
// mapped when asked), and the pipeline that draws triangles into one colour target.
// All or nothing: on failure whatever was made is destroyed, the out handles are null and
// the result says so; nothing is printed. On success the caller owns what it got and
// destroys it (freeing a buffer's memory also unmaps it). Any thread that may use the device.
#pragma once

#include <vulkan/vulkan.h>

namespace tnrx::gfx {

// mapped: null leaves the memory unmapped; otherwise it receives the whole range mapped.
bool create_bound_buffer(VkDevice device, VkPhysicalDevice physical, VkDeviceSize size,
                         VkBufferUsageFlags usage, VkMemoryPropertyFlags wanted, VkBuffer& buffer,
                         VkDeviceMemory& memory, void** mapped = nullptr);

bool create_bound_image(VkDevice device, VkPhysicalDevice physical, const VkImageCreateInfo& info,
                        VkMemoryPropertyFlags wanted, VkImage& image, VkDeviceMemory& memory);

// A 2D image of one level and layer, one sample, optimal tiling, exclusive, undefined layout.
VkImageCreateInfo image_2d_info(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage);

// Triangle lists through the two stages' "main" into one colour attachment of `format`
// (dynamic rendering, or its render-pass stand-in where the device lacks it), viewport and
// scissor dynamic, filled, no culling, one sample. The vertex input (null: none), the
// blend and whether a depth-stencil state (all off) is given are the caller's.
struct ColourPipelineDesc {
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkPipelineCache cache = VK_NULL_HANDLE;
    const VkPipelineVertexInputStateCreateInfo* vertex_input = nullptr;
    VkPipelineColorBlendAttachmentState blend{};
    float blend_constants[4] = {};
    bool depth_stencil_state = false;
};

// The pipeline, or VK_NULL_HANDLE when it cannot be made (a missing module or layout, no
// way to render without a render pass, or the driver refused).
VkPipeline create_colour_pipeline(VkDevice device, const ColourPipelineDesc& desc);

}  // namespace tnrx::gfx
