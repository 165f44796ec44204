// The renderer as the draw's components see it: its render targets, the frame's rendering
// attachments, the frame's descriptor sets and streaming memory, and what texture binding
// needs (the texture cache, placeholders, views and samplers). One object inside the
// renderer; used under the GX2 lock, like the renderer itself.
#pragma once

#include "gfx/renderer/draw/draw_targets.h"
#include "gfx/renderer/draw/rendering_scope.h"
#include "gfx/renderer/draw/stage_sets.h"
#include "gfx/renderer/draw/texture_binding.h"

namespace tnrx::gfx {

class VkRenderer;

class RendererDrawHost final : public TargetSource,
                               public AttachmentHost,
                               public SetHost,
                               public TextureHost {
public:
    explicit RendererDrawHost(VkRenderer& renderer) : renderer_(renderer) {}

    GpuImage* render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest) override;
    uint64_t changes() const override;

    void end_rendering() override;
    void to_layout(GpuImage& image, VkImageLayout layout) override;
    VkImageView attachment_view(GpuImage& image) override;
    bool begin_rendering(const VkRenderingInfo& info, const VkFormat color_formats[8],
                         VkFormat depth_format) override;

    VkDescriptorSet new_set(VkDescriptorSetLayout layout) override;
    BufferSpan uniform_memory(uint64_t size) override;
    void write_sets(const VkWriteDescriptorSet* writes, uint32_t count) override;

    uint64_t frame() const override;
    uint64_t target_changes() const override;
    bool packs_on() const override;
    GpuImage* target_at(uint32_t address) override;
    GpuImage* depth_sampling_copy(GpuImage& target) override;
    GpuImage* placeholder(uint32_t type) override;
    bool sampled_format(uint32_t surface_format, SurfaceFormatInfo& out) override;
    bool sampled_target(const GpuImage& target) override;
    GpuImage* cached_texture(uint64_t key, const TextureSlot& t, uint32_t type,
                             const SurfaceFormatInfo& format, uint32_t levels) override;
    void check_fresh(GpuImage& image, const TextureSlot& t, uint32_t type) override;
    bool renders_into(const GpuImage* image) const override;
    GpuImage* snapshot(GpuImage& target) override;
    VkImageView view(GpuImage& image, VkImageViewType type, const VkComponentMapping& mapping,
                     VkImageAspectFlags aspect) override;
    VkSampler sampler(const uint32_t words[3], bool compare, VkFormat format) override;

private:
    VkRenderer& renderer_;
};

}  // namespace tnrx::gfx
