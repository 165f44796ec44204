// The last drawn draw's fixed-function inputs, kept to tell a draw made from the same.
#include "gfx/renderer/draw/fixed_state_memo.h"

#include <algorithm>

#include "gfx/renderer/draw/draw_inputs.h"
#include "gfx/renderer/draw/draw_targets.h"

namespace tnrx::gfx {
namespace {

// Tells whether a draw may keep the previous draw's pipeline and dynamic state by comparing its
// inputs with a stored copy. same() runs the cheap field and list comparisons through
// same_inputs() first, and reads the fixed-function bytes only if their group may have been
// written since. remember() replaces the whole copy and makes it valid; before the first one, and
// after forget(), same() answers false.
bool same_list(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

bool FixedStateMemo::same(const DrawState& state, const Inputs& in, const WrittenGroups& written) {
    if (!same_inputs(in)) return false;
    // same_inputs() has required valid_, so fixed_ was filled by remember() from the same member
    // range and both sides span equal lengths.
    if (!written.unchanged_since(kGroupFixed, seen_) &&
        std::memcmp(fixed_.data(), fixed_begin(state), fixed_.size()) != 0)
        return false;
    // Moving seen_ up to this draw lets the next call skip the memcmp unless the group is written
    // again.
    seen_ = written.draw();
    inputs_version_ = in.inputs->version();  // the lists are found the same
    return true;
}

bool FixedStateMemo::same_inputs(const Inputs& in) const {
    const DrawTargets& t = *in.targets;
    if (!valid_ || in.shaders[0] != shaders_[0] || in.shaders[1] != shaders_[1] ||
        in.shaders[2] != shaders_[2] || in.topology != topology_ || in.target_changes != target_changes_ ||
        t.color_count() != color_count_ || t.depth() != depth_ || t.width() != width_ ||
        t.height() != height_ || t.stencil() != stencil_ || in.debug_flags != debug_flags_ ||
        in.render_scale != render_scale_)
        return false;
    // The counts are equal by now, so slots past color_count_, which remember() copies too, cannot
    // cause a mismatch.
    for (uint32_t i = 0; i < color_count_; ++i)
        if (t.colors()[i] != colors_[i]) return false;
    // The same version of the inputs has the same lists.
    return in.inputs->version() == inputs_version_ ||
           (same_list(in.inputs->vertex_inputs(), vertex_inputs_) &&
            same_list(in.inputs->instance_inputs(), instance_inputs_));
}

void FixedStateMemo::remember(const DrawState& state, const Inputs& in, VkPipelineLayout layout,
                              VkPipeline pipeline, uint64_t seen) {
    seen_ = seen;
    inputs_version_ = in.inputs->version();
    const DrawTargets& t = *in.targets;
    std::copy(in.shaders, in.shaders + 3, shaders_);
    std::copy(t.colors(), t.colors() + 8, colors_);
    depth_ = t.depth();
    target_changes_ = in.target_changes;
    topology_ = in.topology, debug_flags_ = in.debug_flags;
    color_count_ = t.color_count(), width_ = t.width(), height_ = t.height();
    stencil_ = t.stencil();
    render_scale_ = in.render_scale;
    vertex_inputs_ = in.inputs->vertex_inputs();
    instance_inputs_ = in.inputs->instance_inputs();
    fixed_.assign(fixed_begin(state), fixed_begin(state) + fixed_size(state));
    layout_ = layout;
    pipeline_ = pipeline;
    valid_ = true;
}

}  // namespace tnrx::gfx
