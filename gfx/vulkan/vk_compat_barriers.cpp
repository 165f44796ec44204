// Synchronization2 barriers on devices without it: one classic vkCmdPipelineBarrier.
#include "gfx/vulkan/vk_compat.h"

#include <vector>

namespace tnrx::gfx {
namespace {

// Bits 0 to 30 mean the same in the classic 32-bit masks and the 64-bit synchronization2 ones, so
// they are copied as they stand; the flags tested one by one below lie above bit 31 and would be
// lost in the narrowing.
constexpr uint64_t kLow31 = 0x7FFFFFFFull;

}  // namespace

// Zero means no stage, which a classic barrier without synchronization2 may not be given, so a
// source becomes the top of the pipe (wait for nothing) and a destination the bottom (hold nothing
// back). Other masks keep their low bits and gain the classic stage that covers each finer one:
// COPY | FRAGMENT_SHADER becomes TRANSFER | FRAGMENT_SHADER. High bits not tested here are
// dropped, so a mask of only those comes out as 0.
VkPipelineStageFlags convert_stage_mask2(VkPipelineStageFlags2 stages, bool source) {
    if (stages == 0) return source ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags out = static_cast<VkPipelineStageFlags>(stages & kLow31);
    if (stages & (VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_RESOLVE_BIT |
                  VK_PIPELINE_STAGE_2_BLIT_BIT | VK_PIPELINE_STAGE_2_CLEAR_BIT)) {
        out |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    }
    if (stages & (VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT)) {
        out |= VK_PIPELINE_STAGE_VERTEX_INPUT_BIT;
    }
    if (stages & VK_PIPELINE_STAGE_2_PRE_RASTERIZATION_SHADERS_BIT) {
        out |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    }
    return out;
}

// Zero stays zero here, unlike for stages, because an empty access mask is valid in a classic
// barrier. Sampled and storage reads both fold into the one classic shader read.
VkAccessFlags convert_access_mask2(VkAccessFlags2 access) {
    VkAccessFlags out = static_cast<VkAccessFlags>(access & kLow31);
    if (access & (VK_ACCESS_2_SHADER_SAMPLED_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_READ_BIT)) {
        out |= VK_ACCESS_SHADER_READ_BIT;
    }
    if (access & VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT) out |= VK_ACCESS_SHADER_WRITE_BIT;
    return out;
}

// Defined in vk_compat.cpp: the loaded synchronization2 command, or null.
bool vk_compat_forward_barrier2(VkCommandBuffer cmd, const VkDependencyInfo* dependency);

// The classic command has a single pair of stage masks for all its barriers, so the loops OR the
// stages together while access masks stay with their own barrier. With one barrier from colour
// output to fragment shader and another from copy to vertex shader, both wait for colour output
// and transfer, and hold back both shaders: a wider wait than asked.
void cmd_pipeline_barrier2(VkCommandBuffer cmd, const VkDependencyInfo* dependency) {
    if (vk_compat_forward_barrier2(cmd, dependency)) return;
    uint64_t src = 0, dst = 0;
    std::vector<VkMemoryBarrier> memory;
    std::vector<VkBufferMemoryBarrier> buffers;
    std::vector<VkImageMemoryBarrier> images;
    for (uint32_t i = 0; i < dependency->memoryBarrierCount; ++i) {
        const VkMemoryBarrier2& b = dependency->pMemoryBarriers[i];
        memory.push_back({VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, convert_access_mask2(b.srcAccessMask),
                          convert_access_mask2(b.dstAccessMask)});
        src |= convert_stage_mask2(b.srcStageMask, true);
        dst |= convert_stage_mask2(b.dstStageMask, false);
    }
    for (uint32_t i = 0; i < dependency->bufferMemoryBarrierCount; ++i) {
        const VkBufferMemoryBarrier2& b = dependency->pBufferMemoryBarriers[i];
        buffers.push_back({VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER, nullptr,
                           convert_access_mask2(b.srcAccessMask), convert_access_mask2(b.dstAccessMask),
                           b.srcQueueFamilyIndex, b.dstQueueFamilyIndex, b.buffer, b.offset, b.size});
        src |= convert_stage_mask2(b.srcStageMask, true);
        dst |= convert_stage_mask2(b.dstStageMask, false);
    }
    for (uint32_t i = 0; i < dependency->imageMemoryBarrierCount; ++i) {
        const VkImageMemoryBarrier2& b = dependency->pImageMemoryBarriers[i];
        images.push_back({VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr,
                          convert_access_mask2(b.srcAccessMask), convert_access_mask2(b.dstAccessMask),
                          b.oldLayout, b.newLayout, b.srcQueueFamilyIndex, b.dstQueueFamilyIndex, b.image,
                          b.subresourceRange});
        src |= convert_stage_mask2(b.srcStageMask, true);
        dst |= convert_stage_mask2(b.dstStageMask, false);
    }
    // Reached with zero when the dependency lists no barriers or when the stages given had no
    // classic counterpart; the command still needs a nonzero mask on each side.
    if (src == 0) src = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    if (dst == 0) dst = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    vkCmdPipelineBarrier(cmd, static_cast<VkPipelineStageFlags>(src), static_cast<VkPipelineStageFlags>(dst),
                         dependency->dependencyFlags, static_cast<uint32_t>(memory.size()),
                         memory.empty() ? nullptr : memory.data(), static_cast<uint32_t>(buffers.size()),
                         buffers.empty() ? nullptr : buffers.data(), static_cast<uint32_t>(images.size()),
                         images.empty() ? nullptr : images.data());
}

}  // namespace tnrx::gfx
