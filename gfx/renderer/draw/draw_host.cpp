// The draw components' calls into the renderer.
#include "gfx/renderer/draw/draw_host.h"

#include "gfx/renderer/core/vk_renderer.h"

namespace tnrx::gfx {

GpuImage* RendererDrawHost::render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest) {
    return renderer_.get_render_target(surface, depth, seed_from_guest);
}

uint64_t RendererDrawHost::changes() const { return renderer_.target_changes; }

void RendererDrawHost::end_rendering() { renderer_.end_active_rendering(); }

void RendererDrawHost::to_layout(GpuImage& image, VkImageLayout layout) { renderer_.transition_image(image, layout); }

VkImageView RendererDrawHost::attachment_view(GpuImage& image) {
    return renderer_.get_image_view(image, VK_IMAGE_VIEW_TYPE_2D, VkComponentMapping{}, 0);
}

VkCommandBuffer RendererDrawHost::recording() {
    renderer_.begin_frame_slot();
    return renderer_.cmd();
}

bool RendererDrawHost::describe_sampler(const StageState& state, uint32_t slot, uint32_t type,
                                        VkDescriptorImageInfo& out) {
    return renderer_.describe_sampler(state, slot, type, out);
}

VkDescriptorSet RendererDrawHost::new_set(VkDescriptorSetLayout layout) {
    return renderer_.alloc_descriptor_set(layout);
}

BufferSpan RendererDrawHost::uniform_memory(uint64_t size) {
    return renderer_.stream_alloc(size, renderer_.uniform_offset_alignment);
}

void RendererDrawHost::write_sets(const VkWriteDescriptorSet* writes, uint32_t count) {
    vkUpdateDescriptorSets(renderer_.device, count, writes, 0, nullptr);
}

}  // namespace tnrx::gfx
