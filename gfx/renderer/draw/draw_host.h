// The renderer as the draw's components see it: its render targets, the frame's rendering
// attachments, and the frame's descriptor sets and streaming memory. One object inside the
// renderer; used under the GX2 lock, like the renderer itself.
#pragma once

#include "gfx/renderer/draw/draw_targets.h"
#include "gfx/renderer/draw/rendering_scope.h"
#include "gfx/renderer/draw/stage_sets.h"

namespace tnrx::gfx {

class VkRenderer;

class RendererDrawHost final : public TargetSource, public AttachmentHost, public SetHost {
public:
    explicit RendererDrawHost(VkRenderer& renderer) : renderer_(renderer) {}

    GpuImage* render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest) override;
    uint64_t changes() const override;

    void end_rendering() override;
    void to_layout(GpuImage& image, VkImageLayout layout) override;
    VkImageView attachment_view(GpuImage& image) override;
    VkCommandBuffer recording() override;

    bool describe_sampler(const StageState& state, uint32_t slot, uint32_t type, VkDescriptorImageInfo& out) override;
    VkDescriptorSet new_set(VkDescriptorSetLayout layout) override;
    BufferSpan uniform_memory(uint64_t size) override;
    void write_sets(const VkWriteDescriptorSet* writes, uint32_t count) override;

private:
    VkRenderer& renderer_;
};

}  // namespace tnrx::gfx
