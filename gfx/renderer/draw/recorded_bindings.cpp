// Binds of a draw, each recorded only when the command buffer does not hold it already.
#include "gfx/renderer/draw/recorded_bindings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tnrx::gfx {
namespace {

// Leaves out binds and state that the command buffer already holds. A draw calls begin(), which
// keeps or resets the held values, then pipeline() ahead of sets() and push_constants(), because
// those two use the layout it stores, and at last end(), whose request count lets the next begin()
// notice commands recorded in between. Each setter compares with the held value, records through
// BindingCommands on a difference and stores the new value. The class here passes those calls on
// to Vulkan.
class VulkanBindingCommands final : public BindingCommands {
public:
    void bind_pipeline(VkCommandBuffer cb, VkPipeline pipeline) override {
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    }
    void bind_set(VkCommandBuffer cb, VkPipelineLayout layout, uint32_t index, VkDescriptorSet set) override {
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, index, 1, &set, 0, nullptr);
    }
    void set_viewport(VkCommandBuffer cb, const VkViewport& viewport) override {
        vkCmdSetViewport(cb, 0, 1, &viewport);
    }
    void set_scissor(VkCommandBuffer cb, const VkRect2D& scissor) override {
        vkCmdSetScissor(cb, 0, 1, &scissor);
    }
    void set_blend_constants(VkCommandBuffer cb, const float blend[4]) override {
        vkCmdSetBlendConstants(cb, blend);
    }
    void set_stencil(VkCommandBuffer cb, VkStencilFaceFlags face, const uint32_t values[3]) override {
        vkCmdSetStencilCompareMask(cb, face, values[0]);
        vkCmdSetStencilWriteMask(cb, face, values[1]);
        vkCmdSetStencilReference(cb, face, values[2]);
    }
    void set_depth_bias(VkCommandBuffer cb, const float bias[3]) override {
        vkCmdSetDepthBias(cb, bias[0], bias[1], bias[2]);
    }
    void push_constants(VkCommandBuffer cb, VkPipelineLayout layout, VkShaderStageFlags stages,
                        uint32_t offset, uint32_t size, const void* values) override {
        vkCmdPushConstants(cb, layout, stages, offset, size, values);
    }
    void bind_vertex_buffer(VkCommandBuffer cb, uint32_t binding, VkBuffer buffer,
                            VkDeviceSize offset) override {
        vkCmdBindVertexBuffers(cb, binding, 1, &buffer, &offset);
    }
    void bind_index_buffer(VkCommandBuffer cb, VkBuffer buffer, VkDeviceSize offset) override {
        // Indices are bound as 32-bit, so Vulkan needs offset to be a multiple of 4.
        vkCmdBindIndexBuffer(cb, buffer, offset, VK_INDEX_TYPE_UINT32);
    }
};

}  // namespace

BindingCommands& vulkan_binding_commands() {
    // Built on the first call; it has no state, so one instance serves every RecordedBindings.
    static VulkanBindingCommands commands;
    return commands;
}

void RecordedBindings::begin(VkCommandBuffer cb, uint64_t frame, uint64_t requests) {
    // The draw's own request is already counted: after end(41), begin() with 42 continues, while
    // 43 means another request came between and the held values can't be relied on.
    continued_ = cb == cb_ && frame == frame_ && requests_ + 1 == requests;
    if (continued_) return;
    *this = RecordedBindings{*commands_};
    cb_ = cb;
    frame_ = frame;
}

void RecordedBindings::pipeline(VkPipeline pipeline, VkPipelineLayout layout) {
    if (pipeline_ != pipeline) {
        commands_->bind_pipeline(cb_, pipeline);
        pipeline_ = pipeline;
        bias_ = false;  // dynamic only in the pipelines that enable it
    }
    // Checked apart from the pipeline, so two pipelines that share a layout keep their sets and
    // push constants.
    if (layout_ != layout) {
        layout_ = layout;
        std::fill(std::begin(sets_), std::end(sets_), VK_NULL_HANDLE);
        push_ = false;
    }
}

void RecordedBindings::sets(const VkDescriptorSet sets[3]) {
    // A null set leaves the held one in place, since nothing is recorded that would unbind it.
    for (uint32_t i = 0; i < 3; ++i)
        if (sets[i] && sets_[i] != sets[i]) {
            commands_->bind_set(cb_, layout_, i, sets[i]);
            sets_[i] = sets[i];
        }
}

void RecordedBindings::dynamic_state(const VkViewport& vp, const VkRect2D& scissor, const float blend[4],
                                     const uint32_t stencil[6]) {
    // Until dynamic_ is set the held values are just zero initialisers, so without the flag an
    // all-zero first value would compare equal and never be recorded.
    if (!dynamic_ || std::memcmp(&viewport_, &vp, sizeof vp) != 0) commands_->set_viewport(cb_, vp);
    if (!dynamic_ || std::memcmp(&scissor_, &scissor, sizeof scissor) != 0)
        commands_->set_scissor(cb_, scissor);
    if (!dynamic_ || std::memcmp(blend_, blend, sizeof blend_) != 0)
        commands_->set_blend_constants(cb_, blend);
    const VkStencilFaceFlags faces[2] = {VK_STENCIL_FACE_FRONT_BIT, VK_STENCIL_FACE_BACK_BIT};
    for (int f = 0; f < 2; ++f) {
        // Front values are stencil[0] to [2], back values [3] to [5], and 12 is the size of three
        // of them. A change to stencil[4] alone records the back face's three values and leaves
        // the front face as it is.
        const uint32_t* s = stencil + 3 * f;
        if (dynamic_ && std::memcmp(stencil_ + 3 * f, s, 12) == 0) continue;
        commands_->set_stencil(cb_, faces[f], s);
    }
    dynamic_ = true;
    viewport_ = vp, scissor_ = scissor;
    std::memcpy(blend_, blend, sizeof blend_);
    std::memcpy(stencil_, stencil, sizeof stencil_);
}

void RecordedBindings::depth_bias(const float bias[3]) {
    // pipeline() clears bias_ on each pipeline change, so an equal bias is still recorded once
    // more after one.
    if (!bias_ || std::memcmp(depth_bias_, bias, sizeof depth_bias_) != 0)
        commands_->set_depth_bias(cb_, bias);
    bias_ = true;
    std::memcpy(depth_bias_, bias, sizeof depth_bias_);
}

void RecordedBindings::push_constants(const uint8_t fragment[8], float point_size) {
    // The two ranges are compared apart, so a new point size alone costs one 4-byte push. A new
    // layout clears push_ and makes both be recorded again.
    if (!push_ || std::memcmp(fragment_push_, fragment, 8) != 0)
        commands_->push_constants(cb_, layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8, fragment);
    if (!push_ || std::memcmp(&point_size_, &point_size, 4) != 0)
        commands_->push_constants(cb_, layout_, VK_SHADER_STAGE_VERTEX_BIT, 16, 4, &point_size);
    push_ = true;
    std::memcpy(fragment_push_, fragment, 8);
    point_size_ = point_size;
}

void RecordedBindings::vertex_buffer(uint32_t binding, VkBuffer buffer, VkDeviceSize offset) {
    // binding indexes two-entry arrays, so it must be 0 or 1. The same buffer at another offset
    // counts as a change.
    if (vertex_buffers_[binding] == buffer && vertex_offsets_[binding] == offset) return;
    commands_->bind_vertex_buffer(cb_, binding, buffer, offset);
    vertex_buffers_[binding] = buffer;
    vertex_offsets_[binding] = offset;
}

void RecordedBindings::index_buffer(VkBuffer buffer, VkDeviceSize offset) {
    if (index_buffer_ == buffer && index_offset_ == offset) return;
    commands_->bind_index_buffer(cb_, buffer, offset);
    index_buffer_ = buffer;
    index_offset_ = offset;
}

}  // namespace tnrx::gfx
