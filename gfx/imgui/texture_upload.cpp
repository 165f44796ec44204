/*
 * Creates a sampled RGBA image and fills it from host memory before returning. The pixels go into
 * a temporary host-visible buffer, a one-time command buffer copies them into device-local memory,
 * and the calling thread waits on a fence until the GPU is done. The image is then ready for
 * sampling in a fragment shader, and only the image, its memory and its view outlive the call. The
 * caller owns these three and gives them back through destroy_uploaded_image.
 */
#include "gfx/imgui/texture_upload.h"

#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"

#include <cstring>
#include <mutex>

namespace tnrx::gfx {

// The view goes before its image, and the image before its memory. The handles are cleared
// afterwards, so a second call does nothing. The GPU must no longer be using the image.
void destroy_uploaded_image(VkDevice device, UploadedImage& image) {
    if (image.view) vkDestroyImageView(device, image.view, nullptr);
    if (image.image) vkDestroyImage(device, image.image, nullptr);
    if (image.memory) vkFreeMemory(device, image.memory, nullptr);
    image = UploadedImage{};
}

namespace {

// Owns the temporary objects of one upload, so each early return releases what exists by then. The
// device must be set before any other member. Destroying the pool also frees the command buffer
// allocated from it.
struct Staging {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    ~Staging() {
        if (fence) vkDestroyFence(device, fence, nullptr);
        if (pool) vkDestroyCommandPool(device, pool, nullptr);
        if (buffer) vkDestroyBuffer(device, buffer, nullptr);
        if (memory) vkFreeMemory(device, memory, nullptr);
    }
};

// Returns true only when the GPU has finished the copy; the staging buffer must live until then.
// The pixels must be tightly packed, four bytes each.
bool copy_through_staging(const VulkanContext& ctx, const uint8_t* pixels, VkDeviceSize size, VkImage image,
                          uint32_t width, uint32_t height) {
    Staging s;
    s.device = ctx.device;
    void* mapped = nullptr;
    if (!create_bound_buffer(ctx.device, ctx.physical_device, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                             s.buffer, s.memory, &mapped))
        return false;
    std::memcpy(mapped, pixels, static_cast<size_t>(size));
    vkUnmapMemory(ctx.device, s.memory);

    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pci.queueFamilyIndex = ctx.queue_family;
    if (vkCreateCommandPool(ctx.device, &pci, nullptr, &s.pool) != VK_SUCCESS) {
        s.pool = VK_NULL_HANDLE;
        return false;
    }
    VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cai.commandPool = s.pool;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(ctx.device, &cai, &cmd) != VK_SUCCESS) return false;
    VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    cbi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(cmd, &cbi) != VK_SUCCESS) return false;
    // UNDEFINED as the old layout lets the driver discard the contents, which is right for a new
    // image that the copy fills completely.
    image_layout_barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The row length and image height stay 0, which Vulkan takes as rows packed with no padding.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(cmd, s.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Makes the copied texels visible to fragment shader reads and moves the image into the layout
    // that upload_font_atlas names in its descriptor.
    image_layout_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                         VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    if (vkEndCommandBuffer(cmd) != VK_SUCCESS) return false;
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (vkCreateFence(ctx.device, &fci, nullptr, &s.fence) != VK_SUCCESS) {
        s.fence = VK_NULL_HANDLE;
        return false;
    }
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    VkResult submitted = VK_ERROR_UNKNOWN;
    {
        // Vulkan requires that only one thread at a time uses a queue. The mutex is optional, and
        // without one the caller must ensure this. It is held just for the submission, so other
        // threads can submit during the wait below.
        std::unique_lock<std::mutex> lock;
        if (ctx.queue_mutex) lock = std::unique_lock<std::mutex>(*ctx.queue_mutex);
        submitted = vkQueueSubmit(ctx.queue, 1, &si, s.fence);
    }
    // An unsubmitted fence is never signalled: waiting on it would hang the UI thread.
    if (submitted != VK_SUCCESS) return false;
    return vkWaitForFences(ctx.device, 1, &s.fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
}

}  // namespace

bool upload_rgba_image(const VulkanContext& ctx, const uint8_t* pixels, uint32_t width, uint32_t height,
                       UploadedImage& out) {
    // Overwrites the old handles without destroying them, so the caller must release an earlier
    // image first, as upload_font_atlas does.
    out = UploadedImage{};
    if (!ctx.device || !pixels || width == 0 || height == 0) return false;
    if (!create_bound_image(ctx.device, ctx.physical_device,
                            image_2d_info(VK_FORMAT_R8G8B8A8_UNORM, width, height,
                                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT),
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, out.image, out.memory))
        return false;
    // Widened before the multiplication: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32
    // bits.
    const VkDeviceSize size = VkDeviceSize(width) * height * 4;
    if (!copy_through_staging(ctx, pixels, size, out.image, width, height)) {
        destroy_uploaded_image(ctx.device, out);
        return false;
    }
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = out.image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = VK_FORMAT_R8G8B8A8_UNORM;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (vkCreateImageView(ctx.device, &vci, nullptr, &out.view) != VK_SUCCESS) {
        // Cleared first, because destroy_uploaded_image would otherwise try to destroy the
        // undefined handle of the failed call.
        out.view = VK_NULL_HANDLE;
        destroy_uploaded_image(ctx.device, out);
        return false;
    }
    return true;
}

}  // namespace tnrx::gfx
