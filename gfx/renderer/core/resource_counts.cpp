// The counts a long run watches: each must stay bounded however many frames go by.
#include <cstdio>

#include "gfx/renderer/core/vk_renderer.h"

namespace tnrx::gfx {

std::string VkRenderer::resource_counts() {
    size_t pools = 0, blocks = frames_.arena.size();
    for (const FrameSlot& s : frames_.slots) {
        pools += (s.pool != VK_NULL_HANDLE ? 1 : 0) + s.extra_pools.size();
        blocks += s.streams.size() + s.deferred_buffers.size();
    }
    char text[160];
    std::snprintf(text, sizeof text, "pipelines %zu descriptor_pools %zu images %llu stream_blocks %zu",
                  pipelines.size(), pools, static_cast<unsigned long long>(counters_.live_images()), blocks);
    return text;
}

}  // namespace tnrx::gfx
