// Converts a draw's guest index buffer (16 or 32 bits, either byte order) into host 32-bit
// indices rebased so that the smallest index used is 0, cached by content under a key of
// count, address and index type. Restart indices become 0xFFFFFFFF. Runs under the GX2
// lock; the cache has no lock of its own.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/streams/gpu_placement.h"

namespace tnrx::gfx {

constexpr uint32_t kRestartIndex = 0xFFFFFFFFu;

struct IndexCacheEntry {
    bool valid = false;
    bool is_volatile = false;  // converted again within two frames; streamed from then on
    bool has_restart = false;  // the list holds at least one restart index
    uint64_t content = 0;
    uint64_t last_frame = 0;
    uint32_t min_index = 0xFFFFFFFFu, max_index = 0;  // before rebasing, restarts left out
    std::vector<uint32_t> indices;
    StreamSpan arena;  // device-local copy; null buffer when none
};

struct IndexCache {
    std::unordered_map<uint64_t, IndexCacheEntry> entries;
    uint64_t index_conversions = 0;
};

// Bytes per index and byte order of a DrawParams index type.
uint32_t index_size(uint32_t index_type);
bool index_big_endian(uint32_t index_type);

uint64_t index_cache_key(uint32_t count, uint32_t index_buffer, uint32_t index_type);

struct IndexConversion {
    enum Status {
        kOk,            // entry set; vertices lo..hi (32-bit wrap-around) are used
        kAllRestart,    // every index is a restart index: the draw returns silently
        kOutsideGuest,  // the index bytes run past the end of guest memory: nothing read
    } status = kOk;
    IndexCacheEntry* entry = nullptr;
    uint32_t lo = 0, hi = 0;
};

// The indexed draw's conversion; frame is the renderer's frame counter. guest is the base
// of the 4 GiB guest space.
IndexConversion convert_indices(IndexCache& cache, const uint8_t* guest, const DrawParams& params,
                                uint64_t frame);

}  // namespace tnrx::gfx
