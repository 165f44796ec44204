// The renderer's frame-slot streaming memory and device-local arena as the vertex and
// index conversions see them. Used under the GX2 lock, like the renderer itself.
#pragma once

#include "gfx/renderer/streams/gpu_placement.h"

namespace tnrx::gfx {

class VkRenderer;

class RendererPlacement final : public GpuPlacement {
public:
    explicit RendererPlacement(VkRenderer& renderer) : renderer_(renderer) {}
    StreamSpan stream_alloc(uint64_t size, uint64_t alignment) override;
    StreamSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 dst_stage,
                           VkAccessFlags2 dst_access) override;
    uint64_t frame_counter() const override;

private:
    VkRenderer& renderer_;
};

}  // namespace tnrx::gfx
