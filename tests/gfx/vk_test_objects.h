// Small Vulkan objects for tests on the presenter's device: images with views, mapped
// host buffers, and one-shot command recording submitted under the queue mutex.
#pragma once

#include <vulkan/vulkan.h>

#include <functional>
#include <mutex>
#include <stdexcept>

#include "gfx/present/presenter.h"
#include "gfx/vulkan/vk_objects.h"

// Owns an image, its memory and, for attachment usages, a view. It can be moved but not copied,
// and a null device marks an object that owns nothing. It must be destroyed before the device it
// was made on.
struct TestImage {
    VkDevice device = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;

    TestImage() = default;
    TestImage(const tnrx::gfx::VulkanContext& ctx, VkFormat format, uint32_t w, uint32_t h,
              VkImageUsageFlags usage, VkImageAspectFlags aspect)
        : device(ctx.device) {
        if (!tnrx::gfx::create_bound_image(device, ctx.physical_device,
                                           tnrx::gfx::image_2d_info(format, w, h, usage), 0, image, memory))
            throw std::runtime_error("image");
        // Images for other usages, such as plain transfers, keep a null view, which the destructor
        // skips.
        if (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
            vci.image = image;
            vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
            vci.format = format;
            vci.subresourceRange = {aspect, 0, 1, 0, 1};
            if (vkCreateImageView(device, &vci, nullptr, &view) != VK_SUCCESS)
                throw std::runtime_error("view");
        }
    }
    // Clearing the device is enough to give up ownership: the source keeps its old handle values,
    // but its destructor returns at the null device, so nothing is destroyed twice.
    TestImage(TestImage&& o) noexcept : device(o.device), image(o.image), memory(o.memory), view(o.view) {
        o.device = VK_NULL_HANDLE;
    }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;
    ~TestImage() {
        if (!device) return;
        // The view goes before the image it refers to, and the image before the memory bound to
        // it.
        if (view) vkDestroyImageView(device, view, nullptr);
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }
};

// A host-visible, coherent buffer, mapped for its whole life.
struct TestBuffer {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;

    TestBuffer(const tnrx::gfx::VulkanContext& ctx, VkDeviceSize size, VkBufferUsageFlags usage)
        : device(ctx.device) {
        if (!tnrx::gfx::create_bound_buffer(
                device, ctx.physical_device, size, usage,
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer, memory,
                &mapped))
            throw std::runtime_error("buffer");
    }
    // Deleting the copy also suppresses the implicit move, so a TestBuffer stays where it was
    // constructed and its handles have one owner.
    TestBuffer(const TestBuffer&) = delete;
    TestBuffer& operator=(const TestBuffer&) = delete;
    ~TestBuffer() {
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);  // unmaps too
    }
};

// Records with fn, submits under the queue mutex and waits for the queue to finish.
inline void run_commands(const tnrx::gfx::VulkanContext& ctx,
                         const std::function<void(VkCommandBuffer)>& fn) {
    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.queueFamilyIndex = ctx.queue_family;
    VkCommandPool pool = VK_NULL_HANDLE;
    vkCreateCommandPool(ctx.device, &pci, nullptr, &pool);
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(ctx.device, &ai, &cmd);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(cmd, &bi);
    // fn runs at once on the calling thread, before the queue mutex is taken. It must end any pass
    // it begins, since the command buffer is closed right after.
    fn(cmd);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    {
        // Vulkan requires outside synchronisation for both queue calls, so the lock spans the
        // submit and the wait. With no fence, the idle wait is what tells that the commands have
        // finished.
        std::lock_guard lock(*ctx.queue_mutex);
        vkQueueSubmit(ctx.queue, 1, &si, VK_NULL_HANDLE);
        vkQueueWaitIdle(ctx.queue);
    }
    // Destroying the pool also frees cmd, which is allowed because the queue is idle by now.
    vkDestroyCommandPool(ctx.device, pool, nullptr);
}

// One image barrier of the colour (or given) aspect through the classic command.
inline void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                          VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // All earlier writes are made available to all later reads and writes, across all stages. This
    // is broad, but lets one helper serve any pair of layouts without the caller naming stages.
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    // Ignored on both sides means that no queue family ownership transfer takes place.
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    // Covers mip 0 and layer 0, which is all that a TestImage view shows.
    b.subresourceRange = {aspect, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &b);
}
