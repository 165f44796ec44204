// The one present path: clear, the picture blitted aspect-fit, the overlay pass, an
// optional capture, submit and present. Under the presenter mutex from the fence wait
// until a requested capture file is written.
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/present/bmp_capture.h"
#include "gfx/present/presenter.h"
#include "gfx/present/presenter_state.h"
#include "gfx/present/swapchain_choice.h"
#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"
#include "platform/text_format.h"

namespace tnrx::gfx {
namespace {

// A host-visible buffer that a capture copies the swapchain image into.
struct CaptureBuffer {
    // Stays null when no capture is made this frame; the end of present_frame goes by it to wait,
    // save and free.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

}  // namespace

void Presenter::present_image(VkImage image, uint32_t width, uint32_t height) {
    present_frame(nullptr, image, width, height, 0, 0, 0);
}

void Presenter::present_pixels(const void* pixels, uint32_t width, uint32_t height) {
    present_frame(pixels, VK_NULL_HANDLE, width, height, 0, 0, 0);
}

void Presenter::present_color(float r, float g, float b) {
    // No pixels, no image and a zero size: the frame is the clear colour with the overlay on top.
    present_frame(nullptr, VK_NULL_HANDLE, 0, 0, r, g, b);
}

// The three public presents end here and differ only in their source: pixels go through the upload
// image, a renderer image is blitted directly, and with neither only the clear shows. The steps
// are recorded into the command buffer of the current slot, and the slot changes only after the
// present.
void Presenter::present_frame(const void* pixels, VkImage image, uint32_t width, uint32_t height, float r,
                              float g, float b) {
    PresenterState& s = *impl;
    std::lock_guard lock(s.mutex);
    if (!s.device || !s.surface) return;
    const uint32_t slot = s.frame_slot;
    // The upload buffer and image are shared by both slots, so a CPU picture has to wait until no
    // frame in flight reads them. Otherwise the slot's own fence is enough to reuse its command
    // buffer and acquire semaphore.
    if (pixels) {
        vkWaitForFences(s.device, kFramesInFlight, s.fences, VK_TRUE, UINT64_MAX);
    } else {
        vkWaitForFences(s.device, 1, &s.fences[slot], VK_TRUE, UINT64_MAX);
    }
    if (s.swapchain_dirty || !s.swapchain) {
        // The other slot's frame may still be using the old swapchain images, so the device has to
        // be idle before they go.
        vkDeviceWaitIdle(s.device);
        destroy_swapchain();
        std::string dropped;
        create_swapchain(dropped);
        // Cleared even when creation failed: the null swapchain alone makes the next present try
        // again.
        s.swapchain_dirty = false;
        if (!s.swapchain) return;
    }
    // With a zero size or no upload image the frame is still presented, showing only the clear
    // colour and the overlay.
    const bool use_pixels = pixels && width && height && ensure_upload_image(width, height);

    uint32_t index = 0;
    const VkResult acquired = vkAcquireNextImageKHR(s.device, s.swapchain, UINT64_MAX,
                                                    s.acquire_semaphores[slot], VK_NULL_HANDLE, &index);
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
        // Out of date, or a lost surface or device: nothing will signal the semaphore, so
        // no submit may wait on it. Rebuild at the next present.
        s.swapchain_dirty = true;
        return;
    }

    VkCommandBuffer cmd = s.command_buffers[slot];
    // Reset only once an image is acquired. The returns above leave the fence signalled, so the
    // next present does not wait forever on a fence that no submission will signal.
    vkResetFences(s.device, 1, &s.fences[slot]);
    vkResetCommandBuffer(cmd, 0);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);

    const VkImage target = s.images[index];
    // The old layout UNDEFINED drops the image's former contents, which the clear overwrites
    // anyway.
    image_layout_barrier(cmd, target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkClearColorValue clear{{r, g, b, 1.0f}};
    const VkImageSubresourceRange whole{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Comes before the blit, so the bars around an aspect-fit picture keep this colour.
    vkCmdClearColorImage(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &whole);

    VkImage source = VK_NULL_HANDLE;
    if (image && width && height) {
        source = image;
        // Both layouts are the same, so nothing is converted: the barrier makes transfer writes
        // from earlier submissions on this queue visible to the blit.
        image_layout_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT);
    }
    if (use_pixels) {
        std::memcpy(s.upload_mapped, pixels, size_t{width} * height * 4);
        image_layout_barrier(cmd, s.upload_image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Row length and image height stay zero, which Vulkan reads as tightly packed, matching
        // the memcpy above.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {width, height, 1};
        vkCmdCopyBufferToImage(cmd, s.upload_buffer, s.upload_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &copy);
        image_layout_barrier(cmd, s.upload_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT);
        source = s.upload_image;
    }
    if (source) {
        // Feeds game_picture_shown_within. Frames without a picture do not touch it, so
        // present_color lets the time run on.
        s.last_game_picture_ms.exchange(steady_ms());
        const BlitRect to = aspect_fit(s.extent.width, s.extent.height, width, height);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // Offsets are opposite corners, the second exclusive. A target rectangle at 0, 60 of 1280
        // x 600 gives the corners 0, 60 and 1280, 660.
        blit.srcOffsets[1] = {static_cast<int32_t>(width), static_cast<int32_t>(height), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[0] = {to.x, to.y, 0};
        blit.dstOffsets[1] = {to.x + static_cast<int32_t>(to.width), to.y + static_cast<int32_t>(to.height),
                              1};
        if (to.width && to.height) {
            vkCmdBlitImage(cmd, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                           s.sharp.load() ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
        }
    }

    // Tracks the layout the target is in now. The overlay and the capture are both optional, and
    // each later barrier has to name the true old layout.
    VkImageLayout layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    bool overlay_drew = false;
    if (s.overlay) {
        image_layout_barrier(cmd, target, layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                             VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Set with the barrier and not with the drawing: even if the pass cannot begin, the image
        // is already in the attachment layout, and the last barrier has to start from the colour
        // output stage.
        overlay_drew = true;
        VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        color.imageView = s.views[index];
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // LOAD keeps the picture under the overlay; this load is why the barrier above also grants
        // attachment reads.
        color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = {{0, 0}, s.extent};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &color;
        if (cmd_begin_rendering(cmd, &ri, &s.format, VK_FORMAT_UNDEFINED)) {
            s.overlay(cmd, s.extent);
            cmd_end_rendering(cmd);
        }
    }

    CaptureBuffer capture;
    std::string capture_path;
    // Takes the request and clears it in one step, so it serves a single frame. A present that
    // returned earlier leaves it for the next one.
    capture_path.swap(s.capture_path);
    if (!capture_path.empty() && !s.swapchain_readable) {
        std::fprintf(stderr, "presenter: the swapchain cannot be read back, capture %s dropped\n",
                     tnrx::platform::escaped_for_report(capture_path).c_str());
    } else if (!capture_path.empty()) {
        // Without its buffer the capture is dropped and capture stays empty.
        if (create_bound_buffer(s.device, s.physical_device,
                                VkDeviceSize{s.extent.width} * s.extent.height * 4,
                                VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                capture.buffer, capture.memory)) {
            // The source access names both possible last writers: the overlay pass, or the clear
            // and blit when there is no overlay.
            image_layout_barrier(cmd, target, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                 VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
                                 VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT);
            layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            // Zero row length again packs the rows tightly, as write_bmp expects: 1280 x 720 fills
            // exactly 3,686,400 bytes.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {s.extent.width, s.extent.height, 1};
            vkCmdCopyImageToBuffer(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, capture.buffer, 1,
                                   &copy);
        }
    }

    VkPipelineStageFlags src_stage =
        overlay_drew ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT : VK_PIPELINE_STAGE_TRANSFER_BIT;
    // After a capture the copy is the last to use the image, and the change to the present layout
    // must not overtake it.
    if (capture.buffer) src_stage |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    image_layout_barrier(cmd, target, layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                         overlay_drew ? VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT : VK_ACCESS_TRANSFER_WRITE_BIT,
                         0, src_stage, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    vkEndCommandBuffer(cmd);

    // The stages held back until the acquired image is ready: the clear and copies, and the
    // overlay's drawing.
    const VkPipelineStageFlags wait_stage =
        VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &s.acquire_semaphores[slot];
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    si.signalSemaphoreCount = 1;
    // Chosen by image and not by slot. The fence does not tell when the present has finished with
    // this semaphore, but acquiring the same image again does.
    si.pSignalSemaphores = &s.render_done[index];
    vkQueueSubmit(s.queue, 1, &si, s.fences[slot]);

    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &s.render_done[index];
    pi.swapchainCount = 1;
    pi.pSwapchains = &s.swapchain;
    pi.pImageIndices = &index;
    const VkResult presented = vkQueuePresentKHR(s.queue, &pi);
    // Rebuilding is left to the next present, which waits for the device to be idle first.
    if (presented == VK_SUBOPTIMAL_KHR || presented == VK_ERROR_OUT_OF_DATE_KHR) s.swapchain_dirty = true;
    // Alternates 0, 1, 0, which holds only for two frames in flight.
    s.frame_slot = 1 - slot;

    if (capture.buffer) {
        // Uses the local slot, as frame_slot has already moved on. The copy must have finished
        // before the memory is read or freed; the fence stays signalled, so the slot's next wait
        // returns at once.
        vkWaitForFences(s.device, 1, &s.fences[slot], VK_TRUE, UINT64_MAX);
        void* mapped = nullptr;
        // The memory was asked for as host coherent, so it needs no invalidation before reading.
        // If mapping fails no file is written, but the buffer and memory are still released below.
        if (vkMapMemory(s.device, capture.memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS) {
            save_capture(capture_path, static_cast<const uint8_t*>(mapped), s.extent.width, s.extent.height);
            vkUnmapMemory(s.device, capture.memory);
        }
        vkDestroyBuffer(s.device, capture.buffer, nullptr);
        vkFreeMemory(s.device, capture.memory, nullptr);
    }
}

}  // namespace tnrx::gfx
