// Vulkan compatibility layer: every rendering pass, synchronization2 barrier and graphics
// pipeline goes through these entry points. With dynamic rendering and synchronization2
// available they forward; otherwise passes become cached render passes and framebuffers
// and each barrier one classic vkCmdPipelineBarrier. Any thread may record through it;
// its one mutex guards only the caches and is a leaf lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace tnrx::gfx {

// One attachment of an emulated pass; format 0 stands for an unused colour attachment.
struct AttachmentKey {
    uint32_t format = 0;
    uint32_t load_op = 0;
    uint32_t stencil_load_op = 0;
    uint32_t store_op = 0;
    uint32_t stencil_store_op = 0;
    uint32_t layout = 0;
};

// Once, right after the device is created. core13: the full Vulkan 1.3 path;
// dynamic_rendering: the device was created with dynamic rendering.
void vk_compat_init(VkDevice device, bool core13, bool dynamic_rendering);

// True when dynamic rendering is forwarded (also before vk_compat_init).
bool vk_compat_dynamic_rendering();
// True when synchronization2 barriers are forwarded.
bool vk_compat_synchronization2();

// Begins a pass; color_formats[i] is the format of colour attachment i, depth_format
// that of the depth/stencil attachment (VK_FORMAT_UNDEFINED without one). Returns false,
// with nothing recorded, when an emulated pass's render pass or framebuffer cannot be
// made: the caller then records no draws and no cmd_end_rendering.
bool cmd_begin_rendering(VkCommandBuffer cmd, const VkRenderingInfo* info, const VkFormat* color_formats,
                         VkFormat depth_format);
void cmd_end_rendering(VkCommandBuffer cmd);
void cmd_pipeline_barrier2(VkCommandBuffer cmd, const VkDependencyInfo* dependency);

// A render pass compatible with these rendering formats, or VK_NULL_HANDLE when dynamic
// rendering is active (or the render pass cannot be made).
VkRenderPass pipeline_compat_render_pass(const VkPipelineRenderingCreateInfo* rendering);
// Before every graphics pipeline creation: without dynamic rendering, sets the render
// pass and subpass 0 and takes `rendering` out of the chain when it heads it.
void patch_pipeline_rendering(VkGraphicsPipelineCreateInfo* pipeline,
                              const VkPipelineRenderingCreateInfo* rendering);
// Before destroying an image view that may have been rendered to: drops its framebuffers.
void forget_image_view(VkImageView view);
// Destroys every cached framebuffer and render pass (before the device is destroyed).
void vk_compat_clear();

// The conversions and keys of the emulation, exposed for tests.
VkPipelineStageFlags convert_stage_mask2(VkPipelineStageFlags2 stages, bool source);
VkAccessFlags convert_access_mask2(VkAccessFlags2 access);
std::vector<uint64_t> render_pass_cache_key(const std::vector<AttachmentKey>& colors,
                                            const AttachmentKey* depth_stencil);
// Cache sizes (render passes, framebuffers), for tests.
size_t vk_compat_render_pass_count();
size_t vk_compat_framebuffer_count();

}  // namespace tnrx::gfx
