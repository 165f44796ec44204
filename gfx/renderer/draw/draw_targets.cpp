// Choosing a draw's colour and depth targets and its render area.
#include "gfx/renderer/draw/draw_targets.h"

#include <algorithm>
#include <iterator>

#include "gfx/renderer/pipelines/pipeline_tables.h"

namespace tnrx::gfx {

void DrawTargets::clear() {
    std::fill(std::begin(colors_), std::end(colors_), nullptr);
    depth_ = nullptr;
    color_count_ = 0;
    stencil_ = false;
}

bool DrawTargets::renders_into(const GpuImage* image) const {
    return image == depth_ || std::find(std::begin(colors_), std::end(colors_), image) != std::end(colors_);
}

GpuImage* DrawTargets::find(TargetSource& source, const SurfaceDesc& surface, uint32_t slot) {
    // Only a target found or made is remembered: a refused one is refused (and warned of)
    // again as before.
    Memo& m = memos_[slot];
    if (m.changes == source.changes() && m.image == surface.image && m.width == surface.width &&
        m.height == surface.height && m.format == surface.format)
        return m.target;
    GpuImage* target = source.render_target(surface, slot == 8, slot != 8);
    m = {target ? source.changes() : ~uint64_t{0},
         surface.image,
         surface.width,
         surface.height,
         surface.format,
         target};
    return target;
}

bool DrawTargets::choose(TargetSource& source, const DrawState& state, uint32_t output_mask,
                         const WrittenGroups& written) {
    if (complete_ && output_mask == output_mask_ && source.changes() == changes_ &&
        written.unchanged_since(kGroupTargets | kGroupFixed, seen_)) {
        seen_ = written.draw();
        return chosen_;
    }
    chosen_ = choose(source, state, output_mask);
    seen_ = written.draw();
    changes_ = source.changes();
    output_mask_ = output_mask;
    return chosen_;
}

bool DrawTargets::choose(TargetSource& source, const DrawState& state, uint32_t output_mask) {
    clear();
    seen_ = 0;  // known from here on only to the choice that keeps it
    complete_ = true;
    width_ = height_ = 0xFFFFFFFFu;
    // One bit per target the shader writes (the low bit of its nibble), visited in order.
    uint32_t written = output_mask | output_mask >> 1;
    written = (written | written >> 2) & 0x11111111u;
    for (; written; written &= written - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(written)) / 4;
        if (!state.color_valid[i]) continue;
        colors_[i] = find(source, state.color_buffers[i], i);
        if (!colors_[i]) {
            complete_ = false;
            continue;
        }
        color_count_ = i + 1;
        width_ = std::min(width_, colors_[i]->width);
        height_ = std::min(height_, colors_[i]->height);
    }
    if (state.depth_valid && (state.depth_test || state.depth_write || state.stencil_test)) {
        depth_ = find(source, state.depth_buffer, 8);
        complete_ = complete_ && depth_;
    }
    if (depth_) {
        width_ = std::min(width_, depth_->width);
        height_ = std::min(height_, depth_->height);
        stencil_ = state.stencil_test && depth_format_has_stencil(depth_->format);
    }
    return depth_ || color_count_ != 0;
}

}  // namespace tnrx::gfx
