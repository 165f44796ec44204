// The render targets of one draw: the colour targets the pixel shader writes (slot by slot,
// empty slots below the highest one), the depth target when the draw tests or writes depth
// or stencil, the render area (the smallest width and height among them) and whether the
// stencil attachment is used. The target of each slot is remembered by the fields that
// decide it while the renderer's targets are unchanged. Used under the GX2 lock.
#pragma once

#include <cstdint>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/core/gpu_records.h"
#include "gfx/renderer/draw/written_groups.h"

namespace tnrx::gfx {

// The render targets the draws find or make by guest surface (depth: a depth target;
// seed_from_guest: its first contents are the guest's bytes); null when none can be had.
// changes() counts every change to the set of targets: a target found while it stays
// the same is still the one render_target would give.
class TargetSource {
public:
    virtual GpuImage* render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest) = 0;
    virtual uint64_t changes() const = 0;

protected:
    ~TargetSource() = default;
};

class DrawTargets {
public:
    // The targets of a draw with this state and pixel-shader output mask; false when it
    // has neither a colour nor a depth target.
    bool choose(TargetSource& source, const DrawState& state, uint32_t output_mask);
    // The same, kept from the last choice when the targets and the fixed-function state were
    // not written since, the output mask and the source's targets are the same and every
    // target was found (a refused one is asked for again).
    bool choose(TargetSource& source, const DrawState& state, uint32_t output_mask,
                const WrittenGroups& written);

    GpuImage* const* colors() const { return colors_; }
    uint32_t color_count() const { return color_count_; }
    GpuImage* depth() const { return depth_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool stencil() const { return stencil_; }
    // The image is one of the draw's targets (it is sampled through a snapshot).
    bool renders_into(const GpuImage* image) const;

private:
    void clear();  // no targets, before choosing anew
    // get_render_target for a colour slot (0-7, seeded from the guest) or depth (8).
    GpuImage* find(TargetSource& source, const SurfaceDesc& surface, uint32_t slot);

    struct Memo {
        uint64_t changes = ~uint64_t{0};
        uint32_t image = 0, width = 0, height = 0, format = 0;
        GpuImage* target = nullptr;
    };
    Memo memos_[9];
    GpuImage* colors_[8] = {};
    GpuImage* depth_ = nullptr;
    uint32_t color_count_ = 0, width_ = 0, height_ = 0;
    bool stencil_ = false;
    // The last choice: whether it found every target it looked for, what it returned, and
    // what it was made from beside the state.
    bool complete_ = false, chosen_ = false;
    uint64_t seen_ = 0, changes_ = 0;
    uint32_t output_mask_ = 0;
};

}  // namespace tnrx::gfx
