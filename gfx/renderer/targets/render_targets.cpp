// Render targets: one image per guest surface address, made at the render scale, retired
// (and recycled) when the address is asked for in another format or size, seeded from
// guest memory when a draw makes it.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/targets/surface_format.h"

namespace tnrx::gfx {

// Tries the cheapest source first: the image now held for the address, then a retired one of the
// wanted format and size, and last a new image, seeded if asked and handed to target_map_. The map
// owns what is returned. Null comes back for a zero address or size, an unsupported format or a
// failed image creation, so callers must test the pointer.
GpuImage* VkRenderer::get_render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest) {
    if (surface.image == 0 || surface.width == 0 || surface.height == 0) return nullptr;
    SurfaceFormatInfo info;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    if (depth) {
        info.format = latte_depth_format(surface.format, depth_stencil_format);
        aspect = depth_format_aspect(info.format);
    } else {
        info = supported_surface_format(surface.format, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT,
                                        [this](VkFormat f) { return format_features(f); });
    }
    if (info.format == VK_FORMAT_UNDEFINED) {
        char text[96];
        std::snprintf(text, sizeof(text), "%s render target format 0x%03X unsupported",
                      depth ? "depth" : "colour", surface.format);
        warn_once(text);
        return nullptr;
    }
    const uint32_t address = surface.image;
    bool known = false;
    if (GpuImage* current = target_map_.at(address)) {
        if (current->format == info.format && current->surface.width == surface.width &&
            current->surface.height == surface.height)
            return current;
        // Set when the address had a target that no longer fits. A first use leaves it false, so
        // it neither counts as a recreation nor trims the retired images.
        known = true;
        if (GpuImage* back = target_map_.retire_and_revive(address, info.format, surface)) return back;
    }
    if (known) {
        counters_.count_target_recreated();
        if (std::unique_ptr<GpuImage> oldest = target_map_.trim_retired(address))
            retire_image(std::move(oldest));
    }
    // Held at 2^32 - 1 rather than wrapped, so that image creation refuses an oversized one.
    const auto scaled = [&](uint32_t size) {
        return uint32_t(std::clamp(std::lroundf(float(size) * render_scale), 1L, long(UINT32_MAX)));
    };
    // At a scale of 1.5 a 1280x720 surface gets a 1920x1080 image. image->surface keeps the
    // guest's 1280x720, and that is what the reuse test compares.
    const uint32_t width = scaled(surface.width), height = scaled(surface.height);
    const VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
        (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    std::unique_ptr<GpuImage> image =
        create_image(info.format, VK_IMAGE_TYPE_2D, width, height, 1, false, usage, aspect, 1);
    if (!image) return nullptr;
    image->surface = surface;
    image->format_info = info;
    // A draw writes the channels in the image's own order: views of a target need no swizzle.
    image->format_info.swizzle = {};
    // Depth and block-compressed surfaces start unseeded whatever the caller asks. A caller that
    // overwrites every texel, such as clear_color, passes false and saves the upload.
    if (seed_from_guest && !depth && !info.block_compressed) {
        if (render_scale == 1.0f) {
            // The last argument puts 5:5:5:1 and 4:4:4:4 texels into the order a draw writes,
            // which the cleared swizzle above relies on.
            upload_texture(*image, surface, info, 1, nullptr, nullptr, true);
        } else {
            // A blit needs the format's blit features; without them the target starts unseeded.
            const VkFormatFeatureFlags features = format_features(info.format);
            // Guest texels fit the image one to one at scale 1 alone. At other scales they go into
            // an image of the guest's size, and the blit stretches that over the target.
            std::unique_ptr<GpuImage> temp =
                blit_allowed(info.format, features, info.format, features)
                    ? create_image(info.format, VK_IMAGE_TYPE_2D, surface.width, surface.height, 1, false,
                                   VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                   VK_IMAGE_ASPECT_COLOR_BIT, 1)
                    : nullptr;
            if (temp) {
                upload_texture(*temp, surface, info, 1, nullptr, nullptr, true);
                transition_image(*temp, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
                transition_image(*image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                VkImageBlit blit{};
                blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                blit.srcOffsets[1] = {int32_t(temp->width), int32_t(temp->height), 1};
                blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                blit.dstOffsets[1] = {int32_t(image->width), int32_t(image->height), 1};
                vkCmdBlitImage(cmd(), temp->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image->image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter_for_features(features));
                // The blit is recorded but has not run yet, so the temporary image is retired
                // rather than destroyed here.
                retire_image(std::move(temp));
            }
        }
    }
    return target_map_.put(address, std::move(image));
}

}  // namespace tnrx::gfx
