#include "gfx/renderer/streams/index_conversion.h"

#include <bit>
#include <cstring>

#include "gfx/renderer/streams/content_hash.h"

namespace tnrx::gfx {
namespace {

constexpr uint64_t kPrime = 0x100000001b3ull;

inline uint16_t swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t swap(uint32_t v) { return __builtin_bswap32(v); }

template <typename T, bool kBig>
void read_indices(const uint8_t* p, uint32_t count, IndexCacheEntry& e) {
    constexpr uint32_t restart = T(~T{0});
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    bool restarts = false;
    for (uint32_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, p + size_t(i) * sizeof(T), sizeof(T));
        if constexpr (kBig != (std::endian::native == std::endian::big)) v = swap(v);
        if (v == restart) {
            e.indices[i] = kRestartIndex;
            restarts = true;
            continue;
        }
        e.indices[i] = v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    e.min_index = lo;
    e.max_index = hi;
    e.has_restart = restarts;
}

}  // namespace

uint32_t index_size(uint32_t index_type) { return (index_type & ~8u) == 1 ? 4 : 2; }

bool index_big_endian(uint32_t index_type) { return index_type >= 4; }

uint64_t index_cache_key(uint32_t count, uint32_t index_buffer, uint32_t index_type) {
    uint64_t k = ((uint64_t(count) << 32) | index_buffer) ^ 0x955bbd8432d71b2aull;
    k *= kPrime;
    k = (k ^ (k >> 29) ^ (index_type & 0xFF)) * kPrime;
    k = (k ^ ((index_type >> 8) & 0xFF)) * kPrime;
    k = (k ^ ((index_type >> 16) & 0xFF)) * kPrime;
    k = (k ^ (index_type >> 24)) * kPrime;
    return k;
}

IndexConversion convert_indices(IndexCache& cache, const uint8_t* guest, const DrawParams& params, uint64_t frame) {
    IndexConversion r;
    const uint32_t size = index_size(params.index_type);
    const uint64_t bytes = uint64_t(params.count) * size;
    if (uint64_t(params.index_buffer) + bytes > (uint64_t(1) << 32)) {
        r.status = IndexConversion::kOutsideGuest;
        return r;
    }
    const uint8_t* data = guest + params.index_buffer;
    const uint64_t content = content_hash64(data, size_t(bytes));
    IndexCacheEntry& e = cache.entries[index_cache_key(params.count, params.index_buffer, params.index_type)];
    if (!(e.valid && e.content == content)) {
        cache.index_conversions += 1;
        if (e.valid && e.last_frame + 2 >= frame) e.is_volatile = true;
        e.last_frame = frame;
        e.valid = true;
        e.content = content;
        e.arena = {};
        e.indices.resize(params.count);
        const bool big = index_big_endian(params.index_type);
        if (size == 4) big ? read_indices<uint32_t, true>(data, params.count, e)
                           : read_indices<uint32_t, false>(data, params.count, e);
        else big ? read_indices<uint16_t, true>(data, params.count, e)
                 : read_indices<uint16_t, false>(data, params.count, e);
        if (e.min_index <= e.max_index && e.min_index != 0)
            for (uint32_t& v : e.indices)
                if (v != kRestartIndex) v -= e.min_index;
    }
    r.entry = &e;
    if (e.min_index > e.max_index) {
        r.status = IndexConversion::kAllRestart;
        return r;
    }
    r.lo = e.min_index + params.base_vertex;
    r.hi = e.max_index + params.base_vertex;
    return r;
}

}  // namespace tnrx::gfx
