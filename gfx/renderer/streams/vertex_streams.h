// Converts the guest's big-endian vertex buffers into one stream of uvec4 attributes per
// vertex (or instance), n attributes x 16 bytes per element, cached by a signature of the
// inputs and the content hash of the guest bytes they reach. Runs under the GX2 lock; the
// cache has no lock of its own.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/streams/gpu_placement.h"

namespace tnrx::gfx {

// Where a converted stream lies: host is the mapped bytes when it was streamed, null when
// it is served from the arena. All null when placement failed.
struct VertexStream {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    void* host = nullptr;
};

// The converted bytes are not kept: they are written straight into the streaming memory or
// the arena's staging memory, and a hit that must be streamed converts the unchanged guest
// bytes again, which costs about what copying a kept copy would and holds no second copy.
struct VertexCacheEntry {
    uint64_t content = 0;  // content hash of the guest bytes at the last conversion
    uint64_t size = 0;     // bytes of the stream at the last conversion; 0: never converted
    VkBuffer arena_buffer = VK_NULL_HANDLE;
    uint64_t arena_offset = 0;
    uint64_t last_frame = ~uint64_t{0};
    bool is_volatile = false;  // converted again within two frames; streamed from then on
};

struct VertexStreamCache {
    std::unordered_map<uint64_t, VertexCacheEntry> entries;
    std::vector<uint32_t> signature;  // scratch, built by every call that is not the last one's
    uint64_t vertex_conversions = 0;
    uint64_t cache_bytes = 0;  // bytes of the arena copies the entries hold
    uint64_t bytes_streamed = 0;
    // The guest bytes a call's elements can reach: per buffer slot (a bit each in slots),
    // [low, high).
    struct Reach {
        uint64_t low[16], high[16];
        uint32_t slots = 0;
    };
    // The entry of the last per-vertex [0] and per-instance [1] call, with its signature and
    // the bytes it reached.
    struct Last {
        std::vector<uint32_t> signature;
        VertexCacheEntry* entry = nullptr;  // stays valid while the map keeps its entries
        uint64_t inputs_version = 0;        // the context's when it was made or last matched
        Reach reach;
    } last[2];

    // Empties the cache (the caller releases the arena with it).
    void clear() {
        entries.clear();
        cache_bytes = 0;
        last[0].entry = last[1].entry = nullptr;
    }
};

// The most elements one stream converts: the draw's vertex range limit (0x400001).
constexpr uint32_t kMaxStreamElements = 0x400001;

struct VertexStreamContext {
    VertexStreamCache& cache;
    GpuPlacement& gpu;
    const uint8_t* guest;          // base of the 4 GiB guest space
    const uint32_t* first_vertex;  // lowest vertex index the draw uses
    const DrawState& state;
    // Names the attribute records and vertex buffers (DrawInputs::version): a call with the
    // last call's version has its records and buffers, and compares only the element
    // range. 0: not known.
    uint64_t inputs_version = 0;
};

// attributes: the vertex shader's inputs in input-list order (null: no record feeds it);
// count: vertices or instances. need_host_copy: the result is always streamed with a
// host pointer. Returns false, with out emptied and nothing read, when count exceeds
// kMaxStreamElements (the caller skips the draw).
bool convert_vertex_streams(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes,
                            uint32_t count, bool per_instance, bool need_host_copy, VertexStream& out);

}  // namespace tnrx::gfx
