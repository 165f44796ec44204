// Binds of a draw, each recorded only when the command buffer does not hold it already.
#include "gfx/renderer/draw/recorded_bindings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tnrx::gfx {

void RecordedBindings::begin(VkCommandBuffer cb, uint64_t frame, uint64_t requests) {
    continued_ = cb == cb_ && frame == frame_ && requests_ + 1 == requests;
    if (continued_) return;
    *this = RecordedBindings{};
    cb_ = cb;
    frame_ = frame;
}

void RecordedBindings::pipeline(VkPipeline pipeline, VkPipelineLayout layout) {
    if (pipeline_ != pipeline) {
        vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        pipeline_ = pipeline;
        bias_ = false;  // dynamic only in the pipelines that enable it
    }
    if (layout_ != layout) {
        layout_ = layout;
        std::fill(std::begin(sets_), std::end(sets_), VK_NULL_HANDLE);
        push_ = false;
    }
}

void RecordedBindings::sets(const VkDescriptorSet sets[3]) {
    for (uint32_t i = 0; i < 3; ++i)
        if (sets[i] && sets_[i] != sets[i]) {
            vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, i, 1, &sets[i], 0,
                                    nullptr);
            sets_[i] = sets[i];
        }
}

void RecordedBindings::dynamic_state(const VkViewport& vp, const VkRect2D& scissor, const float blend[4],
                                     const uint32_t stencil[6]) {
    if (!dynamic_ || std::memcmp(&viewport_, &vp, sizeof vp) != 0) vkCmdSetViewport(cb_, 0, 1, &vp);
    if (!dynamic_ || std::memcmp(&scissor_, &scissor, sizeof scissor) != 0)
        vkCmdSetScissor(cb_, 0, 1, &scissor);
    if (!dynamic_ || std::memcmp(blend_, blend, sizeof blend_) != 0) vkCmdSetBlendConstants(cb_, blend);
    const VkStencilFaceFlags faces[2] = {VK_STENCIL_FACE_FRONT_BIT, VK_STENCIL_FACE_BACK_BIT};
    for (int f = 0; f < 2; ++f) {
        const uint32_t* s = stencil + 3 * f;
        if (dynamic_ && std::memcmp(stencil_ + 3 * f, s, 12) == 0) continue;
        vkCmdSetStencilCompareMask(cb_, faces[f], s[0]);
        vkCmdSetStencilWriteMask(cb_, faces[f], s[1]);
        vkCmdSetStencilReference(cb_, faces[f], s[2]);
    }
    dynamic_ = true;
    viewport_ = vp, scissor_ = scissor;
    std::memcpy(blend_, blend, sizeof blend_);
    std::memcpy(stencil_, stencil, sizeof stencil_);
}

void RecordedBindings::depth_bias(const float bias[3]) {
    if (!bias_ || std::memcmp(depth_bias_, bias, sizeof depth_bias_) != 0)
        vkCmdSetDepthBias(cb_, bias[0], bias[1], bias[2]);
    bias_ = true;
    std::memcpy(depth_bias_, bias, sizeof depth_bias_);
}

void RecordedBindings::push_constants(const uint8_t fragment[8], float point_size) {
    if (!push_ || std::memcmp(fragment_push_, fragment, 8) != 0)
        vkCmdPushConstants(cb_, layout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8, fragment);
    if (!push_ || std::memcmp(&point_size_, &point_size, 4) != 0)
        vkCmdPushConstants(cb_, layout_, VK_SHADER_STAGE_VERTEX_BIT, 16, 4, &point_size);
    push_ = true;
    std::memcpy(fragment_push_, fragment, 8);
    point_size_ = point_size;
}

void RecordedBindings::vertex_buffer(uint32_t binding, VkBuffer buffer, VkDeviceSize offset) {
    if (vertex_buffers_[binding] == buffer && vertex_offsets_[binding] == offset) return;
    vkCmdBindVertexBuffers(cb_, binding, 1, &buffer, &offset);
    vertex_buffers_[binding] = buffer;
    vertex_offsets_[binding] = offset;
}

void RecordedBindings::index_buffer(VkBuffer buffer, VkDeviceSize offset) {
    if (index_buffer_ == buffer && index_offset_ == offset) return;
    vkCmdBindIndexBuffer(cb_, buffer, offset, VK_INDEX_TYPE_UINT32);
    index_buffer_ = buffer;
    index_offset_ = offset;
}

}  // namespace tnrx::gfx
