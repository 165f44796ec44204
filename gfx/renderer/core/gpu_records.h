// The renderer's GPU records: image records (render targets, textures, placeholders,
// scan-out images), buffer records and sub-allocation spans, the per-frame recording
// slot, the surface-format entry and a translated shader as loaded. Plain data; the
// Vulkan objects they name are created and released by VkRenderer.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

// What a GX2 surface format becomes on the GPU; format 0 when it has no translation.
struct SurfaceFormatInfo {
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t bytes = 0;  // per element, or per 4x4 block when block compressed
    bool block_compressed = false;
    VkComponentMapping swizzle = {};  // identity unless the table says otherwise
};

struct StreamBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;  // host-visible buffers only
    uint64_t size = 0;
    uint64_t used = 0;
};

struct BufferSpan {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint8_t* pointer = nullptr;  // null for device-local memory (an arena span asked for
                                 // without data: its staging memory, for the caller to fill)
};

constexpr uint64_t kNever = ~uint64_t(0);

// The destructor frees the sub-records only; destroy_image releases the Vulkan objects.
struct GpuImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t aspect = 0;
    uint32_t image_type = VK_IMAGE_TYPE_2D;
    uint32_t width = 1, height = 1, layers = 1, levels = 1;
    bool cube = false;
    uint32_t layout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::map<uint64_t, VkImageView> views;
    SurfaceDesc surface;
    SurfaceFormatInfo format_info;
    uint64_t content_hash = 0, last_use_frame = kNever;
    uint32_t watch_generation = 0;
    // Hashed at its next check even when the write watch saw no page written (switching
    // texture dumps on changes the recorded hash, not the guest's bytes).
    bool hash_due = false;
    std::unique_ptr<GpuImage> depth_copy, snapshot, replacement;
    uint64_t last_upload_frame = kNever;
    uint64_t write_count = 0, write_count_seen = kNever;
};

struct FrameSlot {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> extra_pools;
    std::vector<StreamBuffer> streams;
    std::vector<StreamBuffer> deferred_buffers;
    std::vector<std::unique_ptr<GpuImage>> deferred_images;
    bool timestamps_written = false;
};

struct LoadedShader {
    bool loaded = false;
    uint64_t key = 0;
    VkShaderModule module = VK_NULL_HANDLE;
    std::vector<std::pair<uint32_t, uint32_t>> uniform_blocks;  // (slot, size in 16-byte vectors)
    std::vector<std::pair<uint32_t, uint32_t>> samplers;        // (slot, type)
    std::vector<uint32_t> inputs;                               // attribute semantics
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
};

}  // namespace tnrx::gfx
