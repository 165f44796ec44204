/*
 * Turns one frame of Dear ImGui draw data into Vulkan commands. init builds the fixed objects,
 * upload_font_atlas then needs the finished pipeline, and render copies the frame's vertices and
 * indices into one of a ring of host-visible buffer pairs before recording its draws. A texture id
 * is a descriptor set from the renderer's own pool, so ids from add_texture can travel through the
 * draw data and be bound directly. shutdown returns the object to its initial state, which lets
 * init be called again.
 */
#include "gfx/imgui/imgui_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"

namespace tnrx::gfx {

namespace {
#include "gfx/imgui/imgui_frag_spv.h"
#include "gfx/imgui/imgui_vert_spv.h"

// Pictures of the launcher's cache (48), the font atlas and a margin.
constexpr uint32_t kMaxTextures = 128;

// The size is in bytes although the code is an array of 32-bit words, so callers pass sizeof of
// the array. A failure gives a null handle.
VkShaderModule make_module(VkDevice device, const uint32_t* code, size_t bytes) {
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = bytes;
    ci.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &ci, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}
}  // namespace

ImguiRenderer::~ImguiRenderer() { shutdown(); }

// Starts from a clean state by releasing what an earlier init made. After a failure the objects
// made so far stay in the members, and ready() is false because the pipeline is made last. The
// next shutdown, init or the destructor releases them.
bool ImguiRenderer::init(const VulkanContext& ctx, VkFormat colour_format, std::string& error) {
    shutdown();
    // Stored before anything is created, because shutdown finds the device through ctx_ and does
    // nothing without one.
    ctx_ = ctx;
    VkDevice dev = ctx.device;
    if (!dev) {
        error = "no Vulkan device";
        return false;
    }
    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sci.magFilter = VK_FILTER_LINEAR;
    sci.minFilter = VK_FILTER_LINEAR;
    sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sci.minLod = -1000;
    sci.maxLod = 1000;
    sci.maxAnisotropy = 1.0f;
    if (vkCreateSampler(dev, &sci, nullptr, &sampler_) != VK_SUCCESS) {
        // Vulkan leaves the output handle undefined when a create call fails. It is set to null
        // here and in the steps below so that shutdown does not destroy a meaningless handle.
        sampler_ = VK_NULL_HANDLE;
        error = "vkCreateSampler failed";
        return false;
    }
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    lci.bindingCount = 1;
    lci.pBindings = &binding;
    if (vkCreateDescriptorSetLayout(dev, &lci, nullptr, &set_layout_) != VK_SUCCESS) {
        set_layout_ = VK_NULL_HANDLE;
        error = "vkCreateDescriptorSetLayout failed";
        return false;
    }
    // Four floats, 16 bytes: the scale and offset that bind_state pushes. The range and that array
    // must keep the same size.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(float) * 4};
    VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    plci.setLayoutCount = 1;
    plci.pSetLayouts = &set_layout_;
    plci.pushConstantRangeCount = 1;
    plci.pPushConstantRanges = &push;
    if (vkCreatePipelineLayout(dev, &plci, nullptr, &pipeline_layout_) != VK_SUCCESS) {
        pipeline_layout_ = VK_NULL_HANDLE;
        error = "vkCreatePipelineLayout failed";
        return false;
    }
    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kMaxTextures};
    VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Without this flag Vulkan does not allow sets to be freed one by one, which remove_texture
    // does.
    dpci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    // The font atlas takes one of these sets too, which leaves 127 for pictures while it is
    // loaded.
    dpci.maxSets = kMaxTextures;
    dpci.poolSizeCount = 1;
    dpci.pPoolSizes = &pool_size;
    if (vkCreateDescriptorPool(dev, &dpci, nullptr, &pool_) != VK_SUCCESS) {
        pool_ = VK_NULL_HANDLE;
        error = "vkCreateDescriptorPool failed";
        return false;
    }

    VkShaderModule vert = make_module(dev, imgui_vert_spv, sizeof(imgui_vert_spv));
    VkShaderModule frag = make_module(dev, imgui_frag_spv, sizeof(imgui_frag_spv));
    VkVertexInputBindingDescription vbind{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    // The offsets are taken from ImDrawVert, so they follow its layout. The colour is four bytes
    // that the shader receives as 0 to 1. The locations and formats must match the vertex shader's
    // inputs.
    VkVertexInputAttributeDescription attrs[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, pos))},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, uv))},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(offsetof(ImDrawVert, col))}};
    VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vi.vertexBindingDescriptionCount = 1;
    vi.pVertexBindingDescriptions = &vbind;
    vi.vertexAttributeDescriptionCount = 3;
    vi.pVertexAttributeDescriptions = attrs;
    ColourPipelineDesc desc;
    desc.vertex = vert;
    desc.fragment = frag;
    desc.layout = pipeline_layout_;
    desc.format = colour_format;
    desc.vertex_input = &vi;
    // Colours are blended with straight alpha. Alpha uses factor ONE for the source so that
    // coverage builds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where a source alpha
    // factor would give 0.5.
    desc.blend.blendEnable = VK_TRUE;
    desc.blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    desc.blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    desc.blend.colorBlendOp = VK_BLEND_OP_ADD;
    desc.blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    desc.blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    desc.blend.alphaBlendOp = VK_BLEND_OP_ADD;
    desc.blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    desc.depth_stencil_state = true;
    pipeline_ = create_colour_pipeline(dev, desc);
    // The modules are needed only while the pipeline is being created, so they go whether or not
    // that worked.
    if (vert) vkDestroyShaderModule(dev, vert, nullptr);
    if (frag) vkDestroyShaderModule(dev, frag, nullptr);
    if (!pipeline_) {
        error = "the GUI pipeline could not be made";
        return false;
    }
    return true;
}

// Can be called again after the fonts change: the old set and image are released first, so the GPU
// must have finished with them. It acts on the current ImGui context, which must exist.
bool ImguiRenderer::upload_font_atlas() {
    if (!ready()) return false;
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels belong to the atlas and are not freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (font_set_) remove_texture(font_set_);
    font_set_ = VK_NULL_HANDLE;
    destroy_uploaded_image(ctx_.device, font_);
    if (!upload_rgba_image(ctx_, pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), font_))
        return false;
    font_set_ = add_texture(sampler_, font_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(font_set_));
    // Tells ImGui that render honours VtxOffset, so one list can hold more than 65536 vertices
    // even with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return font_set_ != VK_NULL_HANDLE;
}

// The set refers to the sampler and view without owning them. The caller keeps both alive for as
// long as the set is drawn with, and the image must be in the given layout at that time.
VkDescriptorSet ImguiRenderer::add_texture(VkSampler sampler, VkImageView view, VkImageLayout layout) {
    if (!pool_ || !view) return VK_NULL_HANDLE;
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = pool_;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &set_layout_;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(ctx_.device, &ai, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
    VkDescriptorImageInfo info{sampler, view, layout};
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &info;
    vkUpdateDescriptorSets(ctx_.device, 1, &w, 0, nullptr);
    return set;
}

// Vulkan requires that no pending command buffer still uses the set. A null set is ignored, and
// the freed slot can be allocated again.
void ImguiRenderer::remove_texture(VkDescriptorSet set) {
    if (pool_ && set) vkFreeDescriptorSets(ctx_.device, pool_, 1, &set);
}

// Grows a buffer but never shrinks it. The old contents are lost, which is harmless because render
// rewrites the data on each call. The old buffer is destroyed at once, so this relies on the GPU
// having finished the frame that last used it.
bool ImguiRenderer::ensure_buffer(VkBuffer& buffer, VkDeviceMemory& memory, VkDeviceSize& have,
                                  VkDeviceSize need, VkBufferUsageFlags usage) {
    if (buffer && have >= need) return true;
    if (buffer) vkDestroyBuffer(ctx_.device, buffer, nullptr);
    if (memory) vkFreeMemory(ctx_.device, memory, nullptr);
    buffer = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    have = 0;
    // Half as much again as needed, and at least 64 KiB, so a slowly growing GUI does not
    // reallocate each frame: 100000 bytes gives 150000, and 10000 gives 65536.
    const VkDeviceSize size = std::max<VkDeviceSize>(need * 3 / 2, 64 * 1024);
    if (!create_bound_buffer(ctx_.device, ctx_.physical_device, size, usage,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                             buffer, memory))
        return false;
    have = size;
    return true;
}

// Sets all that the draws share, and is run again when a draw list asks for a state reset. The
// texture and the scissor are not set here, since render sets them per draw command.
void ImguiRenderer::bind_state(VkCommandBuffer cmd, const ImDrawData* data, const FrameBuffers& fb,
                               VkExtent2D extent) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &fb.vertices, &offset);
    vkCmdBindIndexBuffer(cmd, fb.indices, 0,
                         sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    VkViewport viewport{0, 0, static_cast<float>(extent.width), static_cast<float>(extent.height), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    // Display pixels to clip space: the display's top-left maps to (-1, -1).
    const float transform[4] = {2.0f / data->DisplaySize.x, 2.0f / data->DisplaySize.y,
                                -1.0f - data->DisplayPos.x * 2.0f / data->DisplaySize.x,
                                -1.0f - data->DisplayPos.y * 2.0f / data->DisplaySize.y};
    // The order is scale x, scale y, offset x, offset y. For a display 800 wide at position 0, x =
    // 800 gives 800 * 2 / 800 - 1 = 1, the right edge.
    vkCmdPushConstants(cmd, pipeline_layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(transform), transform);
}

// Works in two passes over the draw lists: the first packs their data into one vertex and one
// index buffer, the second records the draws. The passes must visit the lists in the same order,
// as the offsets depend on it.
void ImguiRenderer::render(const ImDrawData* data, VkCommandBuffer cmd, VkExtent2D extent) {
    if (!ready() || !data || data->TotalVtxCount <= 0 || data->DisplaySize.x <= 0 ||
        data->DisplaySize.y <= 0 || extent.width == 0 || extent.height == 0)
        return;
    FrameBuffers& fb = frames_[frame_];
    // Advances only for calls that have something to draw, and before the steps that can fail, so
    // a failed call uses up its slot as well.
    frame_ = (frame_ + 1) % kFrames;
    const VkDeviceSize vbytes = VkDeviceSize(data->TotalVtxCount) * sizeof(ImDrawVert);
    const VkDeviceSize ibytes = VkDeviceSize(data->TotalIdxCount) * sizeof(ImDrawIdx);
    if (!ensure_buffer(fb.vertices, fb.vertex_memory, fb.vertex_size, vbytes,
                       VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
        !ensure_buffer(fb.indices, fb.index_memory, fb.index_size, ibytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT))
        return;
    void* vmap = nullptr;
    void* imap = nullptr;
    if (vkMapMemory(ctx_.device, fb.vertex_memory, 0, vbytes, 0, &vmap) != VK_SUCCESS) return;
    if (vkMapMemory(ctx_.device, fb.index_memory, 0, ibytes, 0, &imap) != VK_SUCCESS) {
        vkUnmapMemory(ctx_.device, fb.vertex_memory);
        return;
    }
    auto* vdst = static_cast<ImDrawVert*>(vmap);
    auto* idst = static_cast<ImDrawIdx*>(imap);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        std::memcpy(vdst, list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        std::memcpy(idst, list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        vdst += list->VtxBuffer.Size;
        idst += list->IdxBuffer.Size;
    }
    // The memory is host-coherent, so the writes need no explicit flush before the submission.
    vkUnmapMemory(ctx_.device, fb.vertex_memory);
    vkUnmapMemory(ctx_.device, fb.index_memory);

    bind_state(cmd, data, fb, extent);
    // Clip rectangles are in display coordinates; the target may be larger (high density).
    const float sx = static_cast<float>(extent.width) / data->DisplaySize.x;
    const float sy = static_cast<float>(extent.height) / data->DisplaySize.y;
    VkDescriptorSet bound = VK_NULL_HANDLE;
    // Where the current list starts in the shared buffers. Indices are stored unchanged, relative
    // to their own list, and the draw call adds the base.
    int vtx_base = 0;
    int idx_base = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& dc = list->CmdBuffer[c];
            if (dc.UserCallback) {
                // This value is a marker and not a function that can be called, so it must be
                // tested before the call below. Clearing bound makes the next draw bind its
                // texture again.
                if (dc.UserCallback == ImDrawCallback_ResetRenderState) {
                    bind_state(cmd, data, fb, extent);
                    bound = VK_NULL_HANDLE;
                } else {
                    dc.UserCallback(list, &dc);
                }
                continue;
            }
            float x0 = (dc.ClipRect.x - data->DisplayPos.x) * sx;
            float y0 = (dc.ClipRect.y - data->DisplayPos.y) * sy;
            float x1 = (dc.ClipRect.z - data->DisplayPos.x) * sx;
            float y1 = (dc.ClipRect.w - data->DisplayPos.y) * sy;
            // Vulkan does not allow a negative scissor offset, and a window partly outside the
            // display gives one, so the rectangle is clamped to the target.
            x0 = std::max(x0, 0.0f);
            y0 = std::max(y0, 0.0f);
            x1 = std::min(x1, static_cast<float>(extent.width));
            y1 = std::min(y1, static_cast<float>(extent.height));
            if (x1 <= x0 || y1 <= y0 || dc.ElemCount == 0) continue;
            auto set = reinterpret_cast<VkDescriptorSet>(dc.TextureId);
            // A command without a texture id falls back to the font atlas; with no atlas either,
            // it is skipped.
            if (!set) set = font_set_;
            if (!set) continue;
            if (set != bound) {
                vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout_, 0, 1, &set, 0,
                                        nullptr);
                bound = set;
            }
            // The size is measured from the truncated corner so that the far edge stays in place.
            // For x0 = 10.6 and x1 = 20.4 the offset is 10 and the width 10, ending at 20; x1 - x0
            // would give 9 and lose a column.
            VkRect2D scissor{{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
                             {static_cast<uint32_t>(x1 - static_cast<int32_t>(x0)),
                              static_cast<uint32_t>(y1 - static_cast<int32_t>(y0))}};
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            // If the first list has 100 vertices and 150 indices, a command of the second with
            // IdxOffset 6 and VtxOffset 0 starts at index 156 and adds 100 to each index.
            vkCmdDrawIndexed(cmd, dc.ElemCount, 1, dc.IdxOffset + static_cast<uint32_t>(idx_base),
                             static_cast<int32_t>(dc.VtxOffset) + vtx_base, 0);
        }
        // Advances by the whole list, including the data of commands that were skipped.
        vtx_base += list->VtxBuffer.Size;
        idx_base += list->IdxBuffer.Size;
    }
}

// May be called repeatedly: the context is cleared at the end, so a second call returns at the
// first test.
void ImguiRenderer::shutdown() {
    VkDevice dev = ctx_.device;
    if (!dev) return;
    for (FrameBuffers& fb : frames_) {
        if (fb.vertices) vkDestroyBuffer(dev, fb.vertices, nullptr);
        if (fb.vertex_memory) vkFreeMemory(dev, fb.vertex_memory, nullptr);
        if (fb.indices) vkDestroyBuffer(dev, fb.indices, nullptr);
        if (fb.index_memory) vkFreeMemory(dev, fb.index_memory, nullptr);
        fb = FrameBuffers{};
    }
    destroy_uploaded_image(dev, font_);
    // Not freed on its own: destroying the pool below frees its sets, and with them every id that
    // add_texture gave out.
    font_set_ = VK_NULL_HANDLE;
    if (pipeline_) vkDestroyPipeline(dev, pipeline_, nullptr);
    if (pool_) vkDestroyDescriptorPool(dev, pool_, nullptr);
    if (pipeline_layout_) vkDestroyPipelineLayout(dev, pipeline_layout_, nullptr);
    if (set_layout_) vkDestroyDescriptorSetLayout(dev, set_layout_, nullptr);
    if (sampler_) vkDestroySampler(dev, sampler_, nullptr);
    pipeline_ = VK_NULL_HANDLE;
    pool_ = VK_NULL_HANDLE;
    pipeline_layout_ = VK_NULL_HANDLE;
    set_layout_ = VK_NULL_HANDLE;
    sampler_ = VK_NULL_HANDLE;
    ctx_ = VulkanContext{};
    frame_ = 0;
}

}  // namespace tnrx::gfx
