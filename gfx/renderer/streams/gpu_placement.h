// Where converted vertex and index data goes on the GPU. The conversions only fill bytes;
// the renderer that owns the frame slots and the device-local arena implements this.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace tnrx::gfx {

// A placed range: buffer and offset, and the mapped bytes (null for arena memory, but for
// the staging memory of an arena range whose bytes the caller writes).
struct StreamSpan {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    void* host = nullptr;
};

class GpuPlacement {
public:
    virtual ~GpuPlacement() = default;
    // Host-visible streaming memory of the current frame slot; host is null on failure.
    virtual StreamSpan stream_alloc(uint64_t size, uint64_t alignment) = 0;
    // A device-local copy of the bytes, made visible to the given stage and access; the
    // buffer is null on failure. The copy stays until the arena is released as a whole.
    // With data null nothing is copied from the caller: host is then the staging memory of
    // the size bytes, which the caller fills before the frame is submitted (a conversion
    // written there directly needs no copy of its own).
    virtual StreamSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 dst_stage,
                                   VkAccessFlags2 dst_access) = 0;
    // The renderer's frame counter (advanced by every submission).
    virtual uint64_t frame_counter() const = 0;
};

}  // namespace tnrx::gfx
