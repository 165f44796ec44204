// The draw components' calls into the renderer.
#include "gfx/renderer/draw/draw_host.h"

#include <cstdio>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/draw/draw_stages.h"
#include "gfx/renderer/targets/surface_format.h"
#include "gfx/vulkan/vk_compat.h"

namespace tnrx::gfx {
namespace {

// Connects the draw's components to the renderer: each host call is passed on to the renderer or
// to one of its parts, so the components depend on small interfaces and not on VkRenderer. Most
// calls only forward. The ones with rules of their own choose a placeholder, refuse formats that
// cannot be sampled, and create a texture image the first time its key is asked for. Images are
// handed out as plain pointers, and the renderer's containers keep the ownership of cached
// textures and placeholders.
constexpr uint32_t kSamplerOneD = 0, kSamplerCube = 4, kSamplerShadow = 6;  // the translator's sampler types

}  // namespace

GpuImage* RendererDrawHost::render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest) {
    return renderer_.get_render_target(surface, depth, seed_from_guest);
}

// The same count as target_changes(), which answers the same question through another of the
// host's interfaces.
uint64_t RendererDrawHost::changes() const { return renderer_.target_map_.changes(); }

void RendererDrawHost::end_rendering() { renderer_.end_active_rendering(); }

void RendererDrawHost::to_layout(GpuImage& image, VkImageLayout layout) {
    renderer_.transition_image(image, layout);
}

// A value-initialised component mapping is the identity swizzle in Vulkan, which attachment views
// are required to have.
VkImageView RendererDrawHost::attachment_view(GpuImage& image) {
    return renderer_.get_image_view(image, VK_IMAGE_VIEW_TYPE_2D, VkComponentMapping{}, 0);
}

bool RendererDrawHost::begin_rendering(const VkRenderingInfo& info, const VkFormat color_formats[8],
                                       VkFormat depth_format) {
    // The frame slot is begun before its command buffer is asked for. cmd() also counts the
    // request, so beginning rendering is itself visible in cmd_requests.
    renderer_.begin_frame_slot();
    return cmd_begin_rendering(renderer_.cmd(), &info, color_formats, depth_format);
}

VkDescriptorSet RendererDrawHost::new_set(VkDescriptorSetLayout layout) {
    return renderer_.alloc_descriptor_set(layout);
}

// Vulkan requires a uniform buffer's offset to be a multiple of the device's alignment. With an
// alignment of 256, a block following 100 bytes at offset 0 starts at 256.
BufferSpan RendererDrawHost::uniform_memory(uint64_t size) {
    return renderer_.stream_alloc(size, renderer_.uniform_offset_alignment);
}

// Takes effect at once and is not recorded in the command buffer, so the sets must not be ones
// that submitted work still uses.
void RendererDrawHost::write_sets(const VkWriteDescriptorSet* writes, uint32_t count) {
    vkUpdateDescriptorSets(renderer_.device, count, writes, 0, nullptr);
}

uint64_t RendererDrawHost::frame() const { return renderer_.frames_.frame_counter; }

uint64_t RendererDrawHost::target_changes() const { return renderer_.target_map_.changes(); }

// An atomic switch that can be flipped from another thread, so two calls within one draw may
// differ.
bool RendererDrawHost::packs_on() const { return renderer_.packs.packs_enabled.load(); }

GpuImage* RendererDrawHost::target_at(uint32_t address) { return renderer_.target_map_.at(address); }

GpuImage* RendererDrawHost::depth_sampling_copy(GpuImage& target) {
    return renderer_.depth_sampling_copy(target);
}

GpuImage* RendererDrawHost::placeholder(uint32_t type) {
    switch (type) {
        case kSamplerShadow: return renderer_.placeholders_.depth.get();
        case kSamplerOneD: return renderer_.placeholders_.one_d.get();
        case kSamplerCube: return renderer_.placeholders_.cube.get();
        default: return renderer_.placeholders_.two_d.get();
    }
}

namespace {

// The format number is part of the text, so warn_once prints one line per format and not one per
// draw. Even eight hex digits fit the buffer, at 37 characters and the terminator.
void warn_unsampled(VkRenderer& renderer, uint32_t surface_format) {
    char text[64];
    std::snprintf(text, sizeof text, "texture format 0x%03X unsupported", surface_format);
    renderer.warn_once(text);
}

}  // namespace

// The lookup passes over what the device cannot sample by asking format_features. out is
// overwritten even when the result is false, so callers must go by the result.
bool RendererDrawHost::sampled_format(uint32_t surface_format, SurfaceFormatInfo& out) {
    out = supported_surface_format(surface_format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT,
                                   [this](VkFormat f) { return renderer_.format_features(f); });
    // Integer formats are refused here even when the device reports them as sampleable.
    if (out.format != VK_FORMAT_UNDEFINED && !integer_format(out.format)) return true;
    warn_unsampled(renderer_, surface_format);
    return false;
}

// Applies the integer rule to an image already rendered into, whose format was settled when it was
// made.
bool RendererDrawHost::sampled_target(const GpuImage& target) {
    if (!integer_format(target.format)) return true;
    warn_unsampled(renderer_, target.surface.format);
    return false;
}

GpuImage* RendererDrawHost::cached_texture(uint64_t key, const TextureSlot& t, uint32_t type,
                                           const SurfaceFormatInfo& format, uint32_t levels) {
    // A hit is returned without comparing type, format or levels, so the key alone must tell such
    // textures apart.
    if (GpuImage* image = renderer_.texture_images_.find(key)) return image;
    const bool one_d = type == kSamplerOneD, cube = type == kSamplerCube;
    // A 256x256 cube gets six layers of that size, and a 1D texture gets height 1 whatever its
    // surface says. No texels are uploaded here.
    std::unique_ptr<GpuImage> made = renderer_.create_image(
        format.format, one_d ? VK_IMAGE_TYPE_1D : VK_IMAGE_TYPE_2D, t.surface.width,
        one_d ? 1 : t.surface.height, cube ? 6 : 1, cube,
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT, levels);
    // An image the device cannot make is not kept: the write watch reads every entry's surface.
    if (!made) return nullptr;
    // Set before the image is added, because the write watch takes its page ranges from this
    // surface.
    made->surface = t.surface;
    made->format_info = format;
    return renderer_.texture_images_.add(key, std::move(made));
}

void RendererDrawHost::check_fresh(GpuImage& image, const TextureSlot& t, uint32_t type) {
    renderer_.check_texture_fresh(image, t, type);
}

// Answered by the draw's target stage, which the renderer holds in stages_.
bool RendererDrawHost::renders_into(const GpuImage* image) const {
    return renderer_.stages_->targets.renders_into(image);
}

// Runs the other way from the host calls: the renderer passes the request to its texture stage.
bool VkRenderer::describe_sampler(const StageState& stage_state, uint32_t slot, uint32_t type,
                                  VkDescriptorImageInfo& out) {
    return stages_->textures.describe(stage_state, slot, type, out);
}

GpuImage* RendererDrawHost::snapshot(GpuImage& target) { return renderer_.snapshot_render_target(target); }

VkImageView RendererDrawHost::view(GpuImage& image, VkImageViewType type, const VkComponentMapping& mapping,
                                   VkImageAspectFlags aspect) {
    return renderer_.get_image_view(image, type, mapping, aspect);
}

VkSampler RendererDrawHost::sampler(const uint32_t words[3], bool compare, VkFormat format) {
    return renderer_.get_sampler(words, compare, format);
}

}  // namespace tnrx::gfx
