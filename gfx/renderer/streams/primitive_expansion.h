// Expands the GX2 primitive modes Vulkan lacks (rectangle lists, line loops, quads, quad
// strips) into index lists, keeps restart indices away from list topologies, and places
// the final index list in GPU memory. Runs under the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "gfx/renderer/streams/gpu_placement.h"
#include "gfx/renderer/streams/index_conversion.h"
#include "gfx/renderer/streams/vertex_streams.h"

namespace tnrx::gfx {

constexpr uint32_t kModeRectList = 0x11, kModeLineLoop = 0x12, kModeQuadList = 0x13, kModeQuadStrip = 0x14;

// Whether the mode's indices are expanded on the host (0x11 to 0x14).
inline bool mode_expands(uint32_t mode) { return mode >= kModeRectList && mode <= kModeQuadStrip; }

// Line loops, quads and quad strips: rewrites expanded (the rebased converted list of an
// indexed draw; ignored for a non-indexed one, which uses 0 .. count - 1). A restart
// index starts a new run: quads are formed within each run, so no restart index reaches
// the triangle list they become. Other modes leave expanded unchanged.
void expand_primitives(uint32_t mode, bool indexed, uint32_t count, std::vector<uint32_t>& expanded);

// Rectangle lists: each three corners get a fourth vertex (v1 + v2 - v0, lane by lane as
// floats) appended after the n converted vertices of the per-vertex stream (attributes x 16
// bytes each, read from stream.host). stream is replaced by the grown copy in streaming
// memory and expanded by the triangles. A rectangle with a restart corner (or a corner
// outside the stream) is dropped. False when no rectangle survives (the draw returns).
bool expand_rectangles(bool indexed, uint32_t count, uint32_t n, uint32_t attributes,
                       std::vector<uint32_t>& expanded, VertexStream& stream, GpuPlacement& gpu);

// For a point, line or triangle list: the list without restart indices, each restart
// ending the primitive begun before it (a partial primitive is dropped). The primitive
// size is 1, 2 or 3 by the topology; other topologies copy the list unchanged.
void drop_list_restarts(VkPrimitiveTopology topology, const std::vector<uint32_t>& in,
                        std::vector<uint32_t>& out);

struct IndexPlacement {
    bool draw = true;    // false: nothing to draw (no primitive left, or no memory)
    uint32_t count = 0;  // 0: no index buffer, a plain vkCmdDraw
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
};

// The index buffer of the draw: the cached entry's list for an indexed draw of a mode that
// is not expanded (arena copy for a stable entry, streamed for a volatile one, streamed
// without restarts for a list topology), else the expanded list streamed, else none.
// scratch holds a list without restarts between calls.
IndexPlacement place_indices(IndexCacheEntry* entry, uint32_t mode, VkPrimitiveTopology topology,
                             const std::vector<uint32_t>& expanded, std::vector<uint32_t>& scratch,
                             GpuPlacement& gpu);

}  // namespace tnrx::gfx
