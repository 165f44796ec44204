// What the frame's command buffer holds from the renderer's last draw: the pipeline, the
// stages' descriptor sets, the dynamic state, the push constants and the vertex and index
// buffers. Each call records a command only for what differs from what is held. Anything
// recorded into the buffer between two draws makes it hold nothing known: begin() is given
// the renderer's count of command-buffer requests to tell. Used under the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace tnrx::gfx {

// The commands the bindings are recorded with: the Vulkan ones (vulkan_binding_commands), or
// a test's list of what would be recorded.
class BindingCommands {
public:
    virtual void bind_pipeline(VkCommandBuffer cb, VkPipeline pipeline) = 0;
    virtual void bind_set(VkCommandBuffer cb, VkPipelineLayout layout, uint32_t index,
                          VkDescriptorSet set) = 0;
    virtual void set_viewport(VkCommandBuffer cb, const VkViewport& viewport) = 0;
    virtual void set_scissor(VkCommandBuffer cb, const VkRect2D& scissor) = 0;
    virtual void set_blend_constants(VkCommandBuffer cb, const float blend[4]) = 0;
    // Compare mask, write mask and reference of one face.
    virtual void set_stencil(VkCommandBuffer cb, VkStencilFaceFlags face, const uint32_t values[3]) = 0;
    virtual void set_depth_bias(VkCommandBuffer cb, const float bias[3]) = 0;
    virtual void push_constants(VkCommandBuffer cb, VkPipelineLayout layout, VkShaderStageFlags stages,
                                uint32_t offset, uint32_t size, const void* values) = 0;
    virtual void bind_vertex_buffer(VkCommandBuffer cb, uint32_t binding, VkBuffer buffer,
                                    VkDeviceSize offset) = 0;
    virtual void bind_index_buffer(VkCommandBuffer cb, VkBuffer buffer, VkDeviceSize offset) = 0;

protected:
    ~BindingCommands() = default;
};

// The commands recorded into the command buffer.
BindingCommands& vulkan_binding_commands();

class RecordedBindings {
public:
    explicit RecordedBindings(BindingCommands& commands = vulkan_binding_commands()) : commands_(&commands) {}

    // A draw begins on cb in frame; requests counts every request for the command buffer
    // so far, the draw's own one included.
    void begin(VkCommandBuffer cb, uint64_t frame, uint64_t requests);
    // The pipeline and its layout; a new layout holds no sets and push constants.
    void pipeline(VkPipeline pipeline, VkPipelineLayout layout);
    // The sets of set indices 0 to 2 (null: the stage has none, nothing is bound).
    void sets(const VkDescriptorSet sets[3]);
    // Viewport, scissor, blend constants and the front and back stencil compare mask,
    // write mask and reference. Compared by their bits: a NaN is set again.
    void dynamic_state(const VkViewport& viewport, const VkRect2D& scissor, const float blend[4],
                       const uint32_t stencil[6]);
    // Constant factor, clamp, slope factor; only for pipelines that enable depth bias.
    void depth_bias(const float bias[3]);
    // The 8 fragment bytes at offset 0 and the vertex point size at offset 16.
    void push_constants(const uint8_t fragment[8], float point_size);
    void vertex_buffer(uint32_t binding, VkBuffer buffer, VkDeviceSize offset);
    void index_buffer(VkBuffer buffer, VkDeviceSize offset);
    // The draw's commands are recorded: requests as counted now.
    void end(uint64_t requests) { requests_ = requests; }
    // begin() found the buffer holding what the last draw left in it.
    bool continued() const { return continued_; }

    VkPipeline bound_pipeline() const { return pipeline_; }

private:
    BindingCommands* commands_;
    VkCommandBuffer cb_ = VK_NULL_HANDLE;
    uint64_t frame_ = ~uint64_t{0}, requests_ = 0;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkDescriptorSet sets_[3] = {};
    bool continued_ = false, dynamic_ = false, bias_ = false, push_ = false;
    VkViewport viewport_{};
    VkRect2D scissor_{};
    float blend_[4] = {};
    uint32_t stencil_[6] = {};
    float depth_bias_[3] = {};
    uint8_t fragment_push_[8] = {};
    float point_size_ = 0;
    VkBuffer vertex_buffers_[2] = {};
    VkDeviceSize vertex_offsets_[2] = {};
    VkBuffer index_buffer_ = VK_NULL_HANDLE;
    VkDeviceSize index_offset_ = 0;
};

}  // namespace tnrx::gfx
