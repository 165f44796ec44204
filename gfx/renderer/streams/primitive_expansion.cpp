/*
 * Builds the index list a draw finally uses and puts it in GPU memory. The expansions copy their
 * input into a scratch list, then refill expanded with line strip or triangle indices; rectangles
 * also need a new vertex each, so they grow the vertex stream too. place_indices runs last and
 * chooses between the cached list and the expanded one, removes restarts where the topology cannot
 * take them, and picks arena or streaming memory.
 */
#include "gfx/renderer/streams/primitive_expansion.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tnrx::gfx {
namespace {

// The list the expansions start from: a copy of the converted list, or 0 .. count - 1.
const std::vector<uint32_t>& source_list(bool indexed, uint32_t count,
                                         const std::vector<uint32_t>& expanded) {
    // The callers clear and refill expanded while reading this list, hence the copy. Being
    // thread_local it keeps its capacity between calls, and the returned reference holds only
    // until the next call on the same thread.
    thread_local std::vector<uint32_t> list;
    if (indexed) {
        list = expanded;
    } else {
        list.resize(count);
        std::iota(list.begin(), list.end(), 0u);
    }
    return list;
}

// Calls fn(begin, end) for every run of the list between restart indices.
template <typename Fn>
void for_each_run(const std::vector<uint32_t>& list, Fn fn) {
    size_t begin = 0;
    // Goes one step past the end so that the last run is closed without a restart after it.
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == kRestartIndex) {
            // Adjacent, leading or trailing restarts make empty runs, which are skipped.
            if (i > begin) fn(list.data() + begin, i - begin);
            begin = i + 1;
        }
    }
}

// Returns 0 for topologies other than these lists, which tells the callers to leave restarts in
// place.
uint32_t primitive_size(VkPrimitiveTopology topology) {
    switch (topology) {
        case VK_PRIMITIVE_TOPOLOGY_POINT_LIST: return 1;
        case VK_PRIMITIVE_TOPOLOGY_LINE_LIST: return 2;
        case VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST: return 3;
        default: return 0;
    }
}

bool stream_list(const std::vector<uint32_t>& list, GpuPlacement& gpu, IndexPlacement& out) {
    const StreamSpan span = gpu.stream_alloc(list.size() * 4, 4);
    if (!span.host) return false;
    std::memcpy(span.host, list.data(), list.size() * 4);
    out.count = uint32_t(list.size());
    out.buffer = span.buffer;
    out.offset = span.offset;
    return true;
}

}  // namespace

void expand_primitives(uint32_t mode, bool indexed, uint32_t count, std::vector<uint32_t>& expanded) {
    // Rectangle lists also leave here unchanged, since they need the vertex stream and go through
    // expand_rectangles.
    if (mode != kModeLineLoop && mode != kModeQuadList && mode != kModeQuadStrip) return;
    const std::vector<uint32_t>& list = source_list(indexed, count, expanded);
    expanded.clear();
    if (mode == kModeLineLoop) {
        // Drawn as a line strip with primitive restart: restarts stay where they are.
        if (list.empty()) return;
        expanded.assign(list.begin(), list.end());
        // Repeating the first index draws the closing edge: 0, 1, 2 becomes the strip 0, 1, 2, 0.
        expanded.push_back(list[0]);
        return;
    }
    for_each_run(list, [&](const uint32_t* q, size_t length) {
        if (mode == kModeQuadList) {
            // Only whole quads are taken: a run of nine indices gives two, and the ninth is
            // dropped.
            for (size_t j = 0; 4 * j + 3 < length; ++j) {
                const uint32_t* g = q + 4 * j;
                expanded.insert(expanded.end(), {g[0], g[1], g[2], g[0], g[2], g[3]});
            }
        } else {
            // Each quad shares its last two indices with the next, so a run of six gives quads at
            // j = 0 and 2. The second triangle starts q[j + 2], q[j + 1] to keep the winding of
            // the first.
            for (size_t j = 0; j + 3 < length; j += 2)
                expanded.insert(expanded.end(), {q[j], q[j + 1], q[j + 2], q[j + 2], q[j + 1], q[j + 3]});
        }
    });
}

bool expand_rectangles(bool indexed, uint32_t count, uint32_t n, uint32_t attributes,
                       std::vector<uint32_t>& expanded, VertexStream& stream, GpuPlacement& gpu) {
    const std::vector<uint32_t>& list = source_list(indexed, count, expanded);
    const uint64_t rects = list.size() / 3;
    const uint64_t stride = uint64_t(attributes) * 16;
    expanded.clear();
    // The vertices are copied from host memory, so a stream that has bytes but no host pointer
    // cannot be grown.
    if (!stream.host && uint64_t(n) * stride != 0) return false;
    // Room is reserved for a fourth corner of every rectangle, including those dropped below; the
    // floor of 16 avoids a request for zero bytes.
    const StreamSpan span = gpu.stream_alloc(std::max<uint64_t>(16, (n + rects) * stride), 16);
    if (!span.host) return false;
    uint8_t* vertices = static_cast<uint8_t*>(span.host);
    if (uint64_t(n) * stride != 0) std::memcpy(vertices, stream.host, n * stride);
    for (uint64_t r = 0; r < rects; ++r) {
        const uint32_t i0 = list[3 * r], i1 = list[3 * r + 1], i2 = list[3 * r + 2];
        // A restart corner drops the rectangle; a corner outside the stream is never read.
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        // Numbered by rectangle, not by survivor: with n = 6 the second rectangle writes vertex 7
        // even if the first was dropped. The slot of a dropped one stays unwritten, and no index
        // refers to it.
        const uint32_t m = uint32_t(n + r);
        for (uint64_t lane = 0; lane < stride / 4; ++lane) {
            float a, b, c;
            std::memcpy(&a, vertices + i0 * stride + lane * 4, 4);
            std::memcpy(&b, vertices + i1 * stride + lane * 4, 4);
            std::memcpy(&c, vertices + i2 * stride + lane * 4, 4);
            // Corners (0, 0), (4, 0) and (0, 3) give (4, 3); the other attributes are extended
            // across the rectangle in the same way.
            const float d = b + c - a;
            std::memcpy(vertices + m * stride + lane * 4, &d, 4);
        }
        // The two triangles share the edge from i1 to i2, with the new corner opposite i0.
        expanded.insert(expanded.end(), {i0, i1, i2, i1, m, i2});
    }
    stream = {span.buffer, span.offset, span.host};
    return !expanded.empty();
}

void drop_list_restarts(VkPrimitiveTopology topology, const std::vector<uint32_t>& in,
                        std::vector<uint32_t>& out) {
    const uint32_t k = primitive_size(topology);
    // Clearing comes before in is read, so in and out must be different vectors.
    out.clear();
    if (k == 0) {
        out = in;
        return;
    }
    size_t begun = 0;  // indices of the primitive being assembled
    for (uint32_t v : in) {
        if (v == kRestartIndex) {
            // Takes back the unfinished primitive. For triangles, 0 1 2 3 restart 4 5 6 has begun
            // = 1 at the restart, so 3 is removed and 0 1 2 4 5 6 remains.
            out.resize(out.size() - begun);
            begun = 0;
            continue;
        }
        out.push_back(v);
        if (++begun == k) begun = 0;
    }
    // The list may also end inside a primitive, and that part is removed too.
    out.resize(out.size() - begun);
}

IndexPlacement place_indices(IndexCacheEntry* entry, uint32_t mode, VkPrimitiveTopology topology,
                             const std::vector<uint32_t>& expanded, std::vector<uint32_t>& scratch,
                             GpuPlacement& gpu) {
    IndexPlacement out;
    const bool cached = entry && !mode_expands(mode);
    if (!cached && expanded.empty()) return out;  // no index buffer
    const std::vector<uint32_t>& list = cached ? entry->indices : expanded;
    // A cached entry has the answer from its conversion; an expanded list has to be searched.
    const bool restarts =
        cached ? entry->has_restart : std::find(list.begin(), list.end(), kRestartIndex) != list.end();
    if (restarts && primitive_size(topology) != 0) {
        // Restart indices are no vertex numbers in a list without primitive restart.
        drop_list_restarts(topology, list, scratch);
        // The filtered list depends on the topology, so it is streamed on each draw and not stored
        // in the entry.
        out.draw = !scratch.empty() && stream_list(scratch, gpu, out);
        return out;
    }
    // convert_indices empties arena when the content changes, so a buffer found here matches the
    // entry's list.
    if (cached && entry->arena.buffer) {
        out = {true, uint32_t(list.size()), entry->arena.buffer, entry->arena.offset};
        return out;
    }
    if (cached && !entry->is_volatile) {
        const StreamSpan span = gpu.arena_alloc(
            list.data(), list.size() * 4, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, VK_ACCESS_2_INDEX_READ_BIT);
        // If the arena has no room, arena in the entry stays empty and the list is streamed below;
        // a later draw tries the arena again.
        if (span.buffer) {
            entry->arena = span;
            out = {true, uint32_t(list.size()), span.buffer, span.offset};
            return out;
        }
    }
    out.draw = stream_list(list, gpu, out);
    return out;
}

}  // namespace tnrx::gfx
