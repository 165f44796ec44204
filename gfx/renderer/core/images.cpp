// Image records: creation with one dedicated allocation, layout transitions, cached
// views, snapshots of render targets and release (at once or after the slot's frame).
#include <algorithm>
#include <cstring>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/draw/draw_stages.h"
#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"

namespace tnrx::gfx {
namespace {

// Makes the renderer's images, each with its own device memory, and keeps their records in step
// with the commands recorded for them. An image starts in the undefined layout; transition_image
// records the barriers and notes the new layout, and read_layout tells it which layouts are reads,
// free to repeat without a barrier. get_image_view fills the record's view cache, which
// destroy_image empties. destroy_image releases at once, so an image that recorded commands may
// still use goes to retire_image instead.
bool read_layout(uint32_t layout) {
    return layout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL ||
           layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL ||
           layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

}  // namespace

// Covers optimal tiling alone, the tiling create_image uses; linear and buffer features are not in
// the cached value.
VkFormatFeatureFlags VkRenderer::format_features(VkFormat format) const {
    // The device's answer never changes: asked once per format (a draw asks for its sampler).
    const auto known = format_feature_cache.find(format);
    if (known != format_feature_cache.end()) return known->second;
    VkFormatProperties props{};
    vkGetPhysicalDeviceFormatProperties(context.physical_device, format, &props);
    format_feature_cache.emplace(format, props.optimalTilingFeatures);
    return props.optimalTilingFeatures;
}

std::unique_ptr<GpuImage> VkRenderer::create_image(VkFormat format, VkImageType type, uint32_t width,
                                                   uint32_t height, uint32_t layers, bool cube,
                                                   VkImageUsageFlags usage, VkImageAspectFlags aspect,
                                                   uint32_t levels) {
    auto img = std::make_unique<GpuImage>();
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.flags = cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    ici.imageType = type;
    ici.format = format;
    // Vulkan rejects a zero extent and a 1-D image higher than 1, so 0x0 becomes 1x1 and a 1-D
    // height is dropped.
    ici.extent = {std::max(width, 1u), type == VK_IMAGE_TYPE_1D ? 1u : std::max(height, 1u), 1};
    ici.mipLevels = std::max(levels, 1u);
    ici.arrayLayers = std::max(layers, 1u);
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = usage;
    ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Sizes come from guest surface records: one the device cannot make is no image.
    VkImageFormatProperties limits{};
    // The limits depend on format, type, usage and flags together, so they are asked for this
    // exact combination. Callers must expect null.
    if (vkGetPhysicalDeviceImageFormatProperties(context.physical_device, format, type, ici.tiling, usage,
                                                 ici.flags, &limits) != VK_SUCCESS ||
        ici.extent.width > limits.maxExtent.width || ici.extent.height > limits.maxExtent.height ||
        ici.mipLevels > limits.maxMipLevels || ici.arrayLayers > limits.maxArrayLayers)
        return nullptr;
    if (!create_bound_image(device, context.physical_device, ici, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                            img->image, img->memory))
        return nullptr;
    // The record takes the clamped sizes, not the arguments, because barriers and copies are later
    // built from it. Its layout stays undefined, matching initialLayout.
    img->format = format;
    img->aspect = aspect;
    img->image_type = type;
    img->width = ici.extent.width;
    img->height = ici.extent.height;
    img->layers = ici.arrayLayers;
    img->levels = ici.mipLevels;
    img->cube = cube;
    counters_.image_made();
    return img;
}

// The GPU must be done with the image. Views go before the image they look into, and sub-images
// are released by recursion. Handles are nulled and the view map emptied, so a second call does
// nothing; the record itself stays with its owner.
void VkRenderer::destroy_image(GpuImage& img) {
    for (auto& [key, view] : img.views) {
        // get_image_view also caches failed views, as null.
        if (!view) continue;
        forget_image_view(view);
        vkDestroyImageView(device, view, nullptr);
    }
    img.views.clear();
    for (auto* sub : {&img.depth_copy, &img.snapshot, &img.replacement})
        if (*sub) destroy_image(**sub);
    if (img.image) {
        vkDestroyImage(device, img.image, nullptr);
        counters_.image_destroyed();
    }
    if (img.memory) vkFreeMemory(device, img.memory, nullptr);
    img.image = VK_NULL_HANDLE;
    img.memory = VK_NULL_HANDLE;
}

// Takes ownership and parks the image in the current slot's list; teardown destroys those still
// waiting there.
void VkRenderer::retire_image(std::unique_ptr<GpuImage> image) {
    if (image) slot().deferred_images.push_back(std::move(image));
}

void VkRenderer::transition_image(GpuImage& img, VkImageLayout layout) {
    // Counted before the early returns: a target already attached for drawing gets no barrier, yet
    // its content may change.
    if (!read_layout(layout)) ++img.write_count;
    if (img.layout == static_cast<uint32_t>(layout)) {
        if (read_layout(layout)) return;
        const bool attachment_layout = layout == VK_IMAGE_LAYOUT_UNDEFINED ||
                                       layout == VK_IMAGE_LAYOUT_GENERAL ||
                                       layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL ||
                                       layout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Repeating a write layout still needs a barrier to order the writes, except while the
        // open rendering scope has the image attached. A repeated transfer destination therefore
        // gets one.
        if (attachment_layout && stages_->scope.attaches(&img)) return;
    }
    // An image barrier like this one may not sit inside a rendering scope, so that is closed
    // before recording.
    end_active_rendering();
    begin_frame_slot();
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    // The record does not say which stage used the image last, so the barrier waits for all
    // earlier commands and makes their writes visible to all later ones.
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = static_cast<VkImageLayout>(img.layout);
    b.newLayout = layout;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = img.image;
    // All levels and layers move together, which is what lets one layout field describe the whole
    // image.
    b.subresourceRange = {img.aspect, 0, img.levels, 0, img.layers};
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    cmd_pipeline_barrier2(cmd(), &dep);
    counters_.count_barrier();
    // Updated when recorded, not when executed: command buffers must be submitted in recording
    // order for this to hold.
    img.layout = layout;
}

VkImageView VkRenderer::get_image_view(GpuImage& img, VkImageViewType type, const VkComponentMapping& mapping,
                                       VkImageAspectFlags aspect) {
    if (aspect == 0) aspect = img.aspect;
    // The key mixes type, aspect and swizzle. A 2-D colour view starts from 1 ^ 1 = 0, a 2-D depth
    // view from 1 ^ 2 = 3.
    uint64_t h = uint64_t(uint32_t(type) ^ uint32_t(aspect)) * 0x9FFAAC085635BC91ull;
    const uint32_t swizzles[4] = {uint32_t(mapping.r), uint32_t(mapping.g), uint32_t(mapping.b),
                                  uint32_t(mapping.a)};
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = uint8_t(swizzles[i] >> (8 * k));
    for (uint8_t byte : bytes) h = (h ^ byte) * 0x100000001B3ull;
    if (auto it = img.views.find(h); it != img.views.end()) return it->second;
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = img.image;
    vci.viewType = type;
    vci.format = img.format;
    vci.components = mapping;
    vci.subresourceRange = {aspect, 0, img.levels, 0, type == VK_IMAGE_VIEW_TYPE_CUBE ? 6u : 1u};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(device, &vci, nullptr, &view) != VK_SUCCESS) view = VK_NULL_HANDLE;
    // A failure is stored too, so the same request returns null again without asking the driver.
    img.views[h] = view;
    return view;
}

// Copies level 0 of layer 0 into an image made on first use and then reused. On return the copy is
// still a transfer destination and the target a transfer source, so the caller must transition
// each before its next use.
GpuImage* VkRenderer::snapshot_render_target(GpuImage& target) {
    if (!target.snapshot) {
        target.snapshot =
            create_image(target.format, VK_IMAGE_TYPE_2D, target.width, target.height, 1, false,
                         VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, target.aspect, 1);
        if (!target.snapshot) return nullptr;
    }
    GpuImage& copy = *target.snapshot;
    copy.format_info = target.format_info;
    end_active_rendering();
    transition_image(target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition_image(copy, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy region{};
    region.srcSubresource = {target.aspect, 0, 0, 1};
    region.dstSubresource = {target.aspect, 0, 0, 1};
    region.extent = {target.width, target.height, 1};
    vkCmdCopyImage(cmd(), target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, copy.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    return &copy;
}

}  // namespace tnrx::gfx
