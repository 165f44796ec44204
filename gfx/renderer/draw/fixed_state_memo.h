// What the last drawn draw's pipeline key, dynamic state and push constants were made from:
// its shaders, topology, inputs, targets, the renderer's scale and debug bits, and the
// fixed-function part of its DrawState (viewport to polygon offset, compared as bytes). A
// draw made from the same has the same key and pipeline, and records the same dynamic state
// and push constants, so none of them is worked out or compared again. Used under the GX2
// lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/core/gpu_records.h"
#include "gfx/renderer/draw/written_groups.h"

namespace tnrx::gfx {

class DrawInputs;
class DrawTargets;

class FixedStateMemo {
public:
    // The draw's own inputs beside its DrawState.
    struct Inputs {
        const LoadedShader* const* shaders;  // vertex, pixel, geometry (null: none)
        const DrawTargets* targets;
        const DrawInputs* inputs;
        uint64_t target_changes;
        uint32_t topology, debug_flags;
        float render_scale;
    };

    // The last drawn draw was made from the same (its key is the one the selection holds);
    // the fixed-function state is compared only when it was written since it was last
    // remembered or found the same.
    bool same(const DrawState& state, const Inputs& in, const WrittenGroups& written);
    VkPipelineLayout layout() const { return layout_; }
    VkPipeline pipeline() const { return pipeline_; }

    // A draw was drawn from these with this layout and pipeline (in draw `seen` of the
    // written groups; 0: not known).
    void remember(const DrawState& state, const Inputs& in, VkPipelineLayout layout, VkPipeline pipeline,
                  uint64_t seen);
    // The selection's key is about to change: nothing is known until the next remember().
    void forget() { valid_ = false; }

private:
    static const uint8_t* fixed_begin(const DrawState& s) {
        return reinterpret_cast<const uint8_t*>(&s.viewport);
    }
    static size_t fixed_size(const DrawState& s) {
        return size_t(reinterpret_cast<const uint8_t*>(&s.polygon_offset + 1) - fixed_begin(s));
    }

    // Everything but the fixed-function bytes is the same.
    bool same_inputs(const Inputs& in) const;

    bool valid_ = false;
    uint64_t seen_ = 0;            // the draw the fixed bytes were last known equal in
    uint64_t inputs_version_ = 0;  // DrawInputs::version of the lists
    const LoadedShader* shaders_[3] = {};
    const GpuImage* colors_[8] = {};
    const GpuImage* depth_ = nullptr;
    uint64_t target_changes_ = 0;
    uint32_t topology_ = 0, debug_flags_ = 0, color_count_ = 0, width_ = 0, height_ = 0;
    bool stencil_ = false;
    float render_scale_ = 0;
    std::vector<uint32_t> vertex_inputs_, instance_inputs_;
    std::vector<uint8_t> fixed_;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
};

}  // namespace tnrx::gfx
