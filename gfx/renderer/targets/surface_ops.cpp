// The surface operations on render targets (clears, copies, scan-out) and the read-backs
// of the presented picture and of a render target. Each returns false when the GPU cannot
// do the work, and the caller then does it in guest memory.
#include <cstring>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/targets/surface_format.h"

namespace tnrx::gfx {
namespace {

// Covers level 0 and layer 0 of two colour images, corner to corner. The first offsets stay zero,
// so images of different sizes are scaled onto each other.
VkImageBlit whole_blit(const GpuImage& src, const GpuImage& dst) {
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[1] = {int32_t(src.width), int32_t(src.height), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[1] = {int32_t(dst.width), int32_t(dst.height), 1};
    return blit;
}

// A colour target onto an RGBA8 image of its size (TRANSFER_SRC onto TRANSFER_DST). The
// console sends an sRGB buffer's stored bytes to the screen unchanged: a copy between the
// two formats of one size class keeps them, where a blit would decode them. Others convert.
void record_rgba8_transfer(VkCommandBuffer cb, const GpuImage& src, const GpuImage& dst) {
    // A stored sRGB byte of 188 arrives as 188. A blit to UNORM would decode it to about half
    // intensity, near 128. An image copy cannot scale, hence the test for equal sizes.
    if (src.format == VK_FORMAT_R8G8B8A8_SRGB && src.width == dst.width && src.height == dst.height) {
        VkImageCopy region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.extent = {src.width, src.height, 1};
        vkCmdCopyImage(cb, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        return;
    }
    const VkImageBlit blit = whole_blit(src, dst);
    // Both callers make the destination in the source's size, so texels map one to one and NEAREST
    // loses nothing.
    vkCmdBlitImage(cb, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
}

}  // namespace

// Makes the target if there is none yet, and skips seeding because the clear overwrites every
// texel.
bool VkRenderer::clear_color(const SurfaceDesc& buffer, const float color[4]) {
    GpuImage* target = get_render_target(buffer, false, false);
    if (!target) return false;
    transition_image(*target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue value;
    std::memcpy(value.float32, color, sizeof(value.float32));
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd(), target->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
    return true;
}

// Bit 0 of flags asks for depth and bit 1 for stencil, so 3 clears both. An aspect not asked for
// keeps its contents.
bool VkRenderer::clear_depth_stencil(const SurfaceDesc& buffer, float depth, uint32_t stencil,
                                     uint32_t flags) {
    GpuImage* target = get_render_target(buffer, true, false);
    if (!target) return false;
    VkImageAspectFlags aspects = 0;
    if (flags & 1) aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    // Vulkan does not allow clearing an aspect the image lacks. With flags 2 on a D32_SFLOAT
    // target nothing remains to clear, and the call returns true without recording a command.
    if ((flags & 2) && (target->aspect & VK_IMAGE_ASPECT_STENCIL_BIT)) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    if (aspects == 0) return true;
    transition_image(*target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearDepthStencilValue value{depth, stencil};
    const VkImageSubresourceRange range{aspects, 0, 1, 0, 1};
    vkCmdClearDepthStencilImage(cmd(), target->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                &range);
    return true;
}

// Copies between whole targets on the GPU, texel for texel when format and size match and by a
// blit otherwise. Where it hands the copy back to the caller for want of a source target, a plain
// first slice or a blit, it also drops the destination's image, which would otherwise hide what
// the CPU writes to guest memory.
bool VkRenderer::copy_surface(const SurfaceDesc& source, uint32_t source_slice,
                              const SurfaceDesc& destination, uint32_t destination_slice) {
    auto drop_destination = [&] {
        if (std::unique_ptr<GpuImage> old = target_map_.take(destination.image)) retire_image(std::move(old));
    };
    // A lookup that makes nothing: a source without a target has its contents in guest memory,
    // where the caller's copy can read them.
    GpuImage* src = target_map_.at(source.image);
    // A target image has a single layer, so a slice other than 0 has no counterpart on the GPU.
    if (source_slice != 0 || destination_slice != 0 || !src) {
        drop_destination();
        return false;
    }
    // Vulkan forbids image copies and blits inside a rendering instance, so an open one is closed
    // before anything is recorded.
    end_active_rendering();
    const bool depth = (src->aspect & VK_IMAGE_ASPECT_DEPTH_BIT) != 0;
    // The destination takes its kind from the source: copying from a depth target makes a depth
    // target. It is not seeded from guest memory.
    GpuImage* dst = get_render_target(destination, depth, false);
    if (!dst) return false;
    // Going on would need one image in the source and the destination layout at once.
    if (src == dst) return true;  // a surface copied onto itself
    const bool same_shape =
        src->format == dst->format && src->width == dst->width && src->height == dst->height;
    if (!same_shape && depth) return true;
    const VkFormatFeatureFlags src_features = format_features(src->format);
    // Blit features matter for differing shapes only; an image copy between equal formats and
    // sizes does not need them.
    if (!same_shape && !blit_allowed(src->format, src_features, dst->format, format_features(dst->format))) {
        // No GPU copy between these formats: the guest's copy runs on the CPU, and the next
        // use of the destination starts again from guest memory.
        drop_destination();
        return false;
    }
    transition_image(*src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition_image(*dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Moves raw texels without conversion. Using the image's own aspect carries stencil along with
    // depth.
    if (same_shape) {
        VkImageCopy region{};
        region.srcSubresource = {src->aspect, 0, 0, 1};
        region.dstSubresource = {dst->aspect, 0, 0, 1};
        region.extent = {src->width, src->height, 1};
        vkCmdCopyImage(cmd(), src->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        return true;
    }
    // Colour targets alone get this far. The blit scales and converts, filtering linearly if the
    // source format allows it.
    const VkImageBlit blit = whole_blit(*src, *dst);
    vkCmdBlitImage(cmd(), src->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter_for_features(src_features));
    return true;
}

// Copies a colour target into a separate RGBA8 image kept per screen, so later draws to the target
// do not alter the picture scanned out. Index 0 is the TV, and an index above 1 is refused.
bool VkRenderer::scan_out(const SurfaceDesc& buffer, uint32_t target) {
    GpuImage* found = target_map_.at(buffer.image);
    if (!found || target > 1) return false;
    GpuImage& rt = *found;
    if ((rt.aspect & VK_IMAGE_ASPECT_COLOR_BIT) == 0) return false;
    // The scan-out converts by a blit: a format that cannot be blitted to RGBA8 goes the CPU way.
    if (!blit_allowed(rt.format, format_features(rt.format), VK_FORMAT_R8G8B8A8_UNORM,
                      format_features(VK_FORMAT_R8G8B8A8_UNORM)))
        return false;
    if (target == 0) {
        // These are the guest's own sizes; the scan image takes the target's, which include the
        // render scale.
        scan_.tv_guest_width = buffer.width;
        scan_.tv_guest_height = buffer.height;
    }
    std::unique_ptr<GpuImage>& scan = scan_.images[target];
    // The scan image is kept from one scan-out to the next and replaced when the target's size
    // differs. Its format is fixed, so size is the whole test.
    if (!scan || scan->width != rt.width || scan->height != rt.height) {
        retire_image(std::move(scan));
        scan = create_image(
            VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, rt.width, rt.height, 1, false,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT, 1);
        if (!scan) return false;
    }
    end_active_rendering();
    transition_image(rt, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition_image(*scan, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    record_rgba8_transfer(cmd(), rt, *scan);
    transition_image(*scan, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Set once the copy is recorded; read_presented_image refuses to read the TV picture until
    // then.
    scan_.scanned[target] = true;
    return true;
}

// Expects a colour image of four bytes per texel, already in TRANSFER_SRC layout. A 1920x1080
// image takes 8294400 bytes. The span holds the picture only after the commands have been
// submitted and have finished.
BufferSpan VkRenderer::record_readback(GpuImage& image) {
    const BufferSpan span = stream_alloc(uint64_t(image.width) * image.height * 4, 16);
    if (!span.buffer) return span;
    // The row length and image height left at zero tell Vulkan that the rows are packed without
    // gaps, which is how the callers read them.
    VkBufferImageCopy region{};
    region.bufferOffset = span.offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image.width, image.height, 1};
    vkCmdCopyImageToBuffer(cmd(), image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, span.buffer, 1, &region);
    return span;
}

// Records the read-back, submits it and blocks until the GPU is done, since the bytes are not
// there before that. The size returned is that of the image, render scale included.
bool VkRenderer::read_presented_image(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
    // The TV picture as presented: with the vignette when that pass is on.
    GpuImage* image =
        effects_.on().vignette && fx.vignette_output ? fx.vignette_output.get() : scan_.images[0].get();
    if (!image || !scan_.scanned[0]) return false;
    begin_frame_slot();
    end_active_rendering();
    transition_image(*image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const BufferSpan span = record_readback(*image);
    end_frame();
    wait_last_submission();
    // Tested after end_frame rather than straight after recording, so a failed allocation still
    // closes the frame that was begun.
    if (!span.buffer) return false;
    width = image->width;
    height = image->height;
    rgba.assign(span.pointer, span.pointer + size_t(width) * height * 4);
    // Forces the picture opaque by setting bytes 3, 7, 11 and so on, whatever alpha the game left
    // in it.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

// Reads the colour target at a guest address through a temporary RGBA8 image, because the target
// itself may have another format or texel size. Unlike the presented picture, it keeps its alpha.
bool VkRenderer::read_render_target(uint32_t surface, std::vector<uint8_t>& rgba, uint32_t& width,
                                    uint32_t& height) {
    GpuImage* found = target_map_.at(surface);
    if (!found) return false;
    GpuImage& rt = *found;
    if (rt.aspect & VK_IMAGE_ASPECT_DEPTH_BIT) return false;
    if (!blit_allowed(rt.format, format_features(rt.format), VK_FORMAT_R8G8B8A8_UNORM,
                      format_features(VK_FORMAT_R8G8B8A8_UNORM)))
        return false;
    begin_frame_slot();
    end_active_rendering();
    std::unique_ptr<GpuImage> temp = create_image(
        VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, rt.width, rt.height, 1, false,
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 1);
    if (!temp) return false;
    transition_image(rt, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition_image(*temp, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    record_rgba8_transfer(cmd(), rt, *temp);
    // The image just written is now the source of the read-back, and record_readback expects it in
    // this layout.
    transition_image(*temp, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const BufferSpan span = record_readback(*temp);
    end_frame();
    wait_last_submission();
    // The wait above has finished the work that used the image, so it can be destroyed at once
    // instead of being retired.
    destroy_image(*temp);
    if (!span.buffer) return false;
    width = rt.width;
    height = rt.height;
    rgba.assign(span.pointer, span.pointer + size_t(width) * height * 4);
    return true;
}

std::vector<std::pair<uint32_t, uint32_t>> VkRenderer::render_targets() {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    target_map_.for_each([&list](uint32_t address, const GpuImage& image) {
        // Pairs the address with the size in the guest's description, not with that of the scaled
        // image.
        list.emplace_back(address, image.surface.image_size);
    });
    return list;
}

}  // namespace tnrx::gfx
