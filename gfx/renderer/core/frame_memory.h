// The renderer's frame memory: the command pool and the two frame slots that record in turn,
// the frame counter (the slot in use is its low bit) and the recording flag, the device-local
// arena of the draws' long-lived blocks, and the timestamp queries with the per-frame samples
// of GPU time and streamed megabytes. Owned by VkRenderer, which begins, fills and submits the
// slots; used under the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "gfx/renderer/core/gpu_records.h"

namespace tnrx::gfx {

struct FrameMemory {
    VkCommandPool command_pool = VK_NULL_HANDLE;
    FrameSlot slots[2];
    uint64_t frame_counter = 0;
    bool recording = false;
    std::vector<StreamBuffer> arena;
    uint64_t arena_bytes = 0;                 // the arena buffers' sizes together
    VkQueryPool query_pool = VK_NULL_HANDLE;  // absent when the device has no timestamps
    double timestamp_period = 1.0;            // nanoseconds per tick
    std::vector<float> gpu_ms_samples, streamed_mb_samples;
};

}  // namespace tnrx::gfx
