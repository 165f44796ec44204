// Draws the GUI library's draw data with Vanteo's own Vulkan pipeline, inside a pass the
// caller has begun through the compatibility layer (dynamic rendering or an emulated
// render pass) on a colour target of the format given at init. Every draw command binds
// its own texture: the font atlas or a picture registered with add_texture. Host main
// thread (or the presenting thread inside the overlay callback); one caller at a time.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

#include "gfx/imgui/texture_upload.h"
#include "gfx/present/presenter.h"

struct ImDrawData;

namespace tnrx::gfx {

class ImguiRenderer {
public:
    // Frames whose vertex data may still be read by the GPU: render() reuses the buffers
    // of the call kFrames calls earlier, so that call's commands must have completed.
    static constexpr uint32_t kFrames = 3;

    ImguiRenderer() = default;
    ~ImguiRenderer();
    ImguiRenderer(const ImguiRenderer&) = delete;
    ImguiRenderer& operator=(const ImguiRenderer&) = delete;

    // Makes the pipeline for colour_format and the descriptor pool; false with error set.
    bool init(const VulkanContext& ctx, VkFormat colour_format, std::string& error);
    // Builds the current GUI context's font atlas, uploads it and sets its texture id.
    bool upload_font_atlas();
    // A texture id for a sampled view (in `layout`), or VK_NULL_HANDLE when the pool is full.
    VkDescriptorSet add_texture(VkSampler sampler, VkImageView view, VkImageLayout layout);
    void remove_texture(VkDescriptorSet set);
    // Records the draw data into cmd; the pass's target is `extent` pixels.
    void render(const ImDrawData* data, VkCommandBuffer cmd, VkExtent2D extent);
    // Releases everything (also run by the destructor); the device must be idle.
    void shutdown();

    bool ready() const { return pipeline_ != VK_NULL_HANDLE; }
    VkSampler font_sampler() const { return sampler_; }

private:
    struct FrameBuffers {
        VkBuffer vertices = VK_NULL_HANDLE;
        VkDeviceMemory vertex_memory = VK_NULL_HANDLE;
        VkDeviceSize vertex_size = 0;
        VkBuffer indices = VK_NULL_HANDLE;
        VkDeviceMemory index_memory = VK_NULL_HANDLE;
        VkDeviceSize index_size = 0;
    };
    bool ensure_buffer(VkBuffer& buffer, VkDeviceMemory& memory, VkDeviceSize& have, VkDeviceSize need,
                       VkBufferUsageFlags usage);
    void bind_state(VkCommandBuffer cmd, const ImDrawData* data, const FrameBuffers& fb, VkExtent2D extent);

    VulkanContext ctx_{};
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    UploadedImage font_{};
    VkDescriptorSet font_set_ = VK_NULL_HANDLE;
    FrameBuffers frames_[kFrames]{};
    uint32_t frame_ = 0;
};

}  // namespace tnrx::gfx
