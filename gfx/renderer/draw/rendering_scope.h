// The rendering the frame's command buffer has open: its colour attachments and its depth
// attachment. A draw to the same attachments continues it; a draw to others, and every
// transfer, clear, copy or effect pass that moves an image out of its attachment layout,
// ends it first. Used under the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "gfx/renderer/core/gpu_records.h"
#include "gfx/renderer/draw/draw_targets.h"

namespace tnrx::gfx {

// What beginning a rendering needs of the frame: ending the open one, an image moved into a
// layout, an image's plain 2-D view, and the rendering begun in the frame's command buffer
// (the eight slots' formats beside it, 0 for an empty slot and for no depth); false when it
// could not be begun.
class AttachmentHost {
public:
    virtual void end_rendering() = 0;
    virtual void to_layout(GpuImage& image, VkImageLayout layout) = 0;
    virtual VkImageView attachment_view(GpuImage& image) = 0;
    virtual bool begin_rendering(const VkRenderingInfo& info, const VkFormat color_formats[8],
                                 VkFormat depth_format) = 0;

protected:
    ~AttachmentHost() = default;
};

class RenderingScope {
public:
    // The draw's targets rendered into: the open rendering when it has exactly their
    // attachments, else a new one (the open one ended, the targets moved to their
    // attachment layouts). False when no rendering could be begun.
    bool enter(AttachmentHost& host, const DrawTargets& targets) {
        return holds(targets) || begin(host, targets);
    }
    // Marks the rendering closed; true when one was open (the caller records its end).
    bool close();
    bool is_open() const { return open_; }
    // The image is an attachment of the open rendering.
    bool attaches(const GpuImage* image) const;
    GpuImage* color(uint32_t slot) const { return slot < count_ ? colors_[slot] : nullptr; }

private:
    bool holds(const DrawTargets& targets) const {
        if (!open_ || depth_ != targets.depth() || count_ != targets.color_count()) return false;
        for (uint32_t i = 0; i < count_; ++i)
            if (colors_[i] != targets.colors()[i]) return false;
        return true;
    }
    // Ends the open rendering and begins one with the targets' attachments.
    bool begin(AttachmentHost& host, const DrawTargets& targets);

    bool open_ = false;
    GpuImage* colors_[8] = {};
    uint32_t count_ = 0;
    GpuImage* depth_ = nullptr;
};

}  // namespace tnrx::gfx
