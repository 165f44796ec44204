// Small Vulkan helpers the presenter and the ImGui draw path share.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace tnrx::gfx {

// The first memory type among type_bits with all the wanted properties, or -1.
int find_memory_type(VkPhysicalDevice physical, uint32_t type_bits, VkMemoryPropertyFlags wanted);

// A classic barrier moving the colour image's only level and layer from one layout to another.
void image_layout_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                          VkAccessFlags src_access, VkAccessFlags dst_access, VkPipelineStageFlags src_stage,
                          VkPipelineStageFlags dst_stage);

}  // namespace tnrx::gfx
