/*
 * Turns guest index bytes into host lists that later draws with the same bytes can reuse.
 * convert_indices checks the range, hashes the bytes and looks up the entry; only when the hash
 * differs from the stored one does read_indices decode the list and find its smallest and largest
 * index, after which the list is rebased in place. The range stays in the entry, so a cache hit
 * can still report which vertices the draw needs.
 */
#include "gfx/renderer/streams/index_conversion.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "gfx/renderer/streams/content_hash.h"

namespace tnrx::gfx {
namespace {

constexpr uint64_t kPrime = 0x100000001b3ull;

inline uint16_t swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t swap(uint32_t v) { return __builtin_bswap32(v); }

// Branch-free per index (restarts are rare but unknown): the loop vectorises.
template <typename T, bool kBig>
void read_indices(const uint8_t* p, uint32_t count, IndexCacheEntry& e) {
    constexpr uint32_t restart = T(~T{0});
    // These starting values leave lo above hi when no real index is found, which is how
    // convert_indices recognises a list with nothing to draw.
    uint32_t lo = 0xFFFFFFFFu, hi = 0, restarts = 0;
    uint32_t* out = e.indices.data();
    uint32_t i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 2) {
        // Eight at a time. Unsigned order through the signed compares: values are taken with
        // the top bit flipped. A restart (0xFFFF) is above every index, so it can stay in the
        // minimum; for the maximum it is replaced by the smallest value.
        const __m128i flip = _mm_set1_epi16(int16_t(0x8000)), ones = _mm_set1_epi32(-1);
        // In flipped form 0x7FFF stands for 0xFFFF and 0x8000 for 0, so the first real index
        // replaces both.
        __m128i vmin = _mm_set1_epi16(0x7FFF), vmax = flip;
        // Stays false when the vector loop saw only restarts or never ran; lo and hi then keep
        // their starting values instead of taking 0xFFFF and 0 from the lanes.
        bool any_index = false;
        for (; i + 8 <= count; i += 8) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(i) * 2));
            // Swaps the two bytes of each lane with shifts: 0x1234 gives 0x3400 | 0x0012 = 0x3412.
            if constexpr (kBig) x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
            const __m128i rs = _mm_cmpeq_epi16(x, ones);
            const int mask = _mm_movemask_epi8(rs);
            restarts |= mask != 0;
            any_index |= mask != 0xFFFF;
            const __m128i xs = _mm_xor_si128(x, flip);
            vmin = _mm_min_epi16(vmin, xs);
            vmax = _mm_max_epi16(vmax, _mm_or_si128(_mm_andnot_si128(rs, xs), _mm_and_si128(rs, flip)));
            // Widened with the restart mask as the high half: a restart becomes 0xFFFFFFFF.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(x, rs));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(x, rs));
        }
        alignas(16) uint16_t mins[8], maxs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(mins), _mm_xor_si128(vmin, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(maxs), _mm_xor_si128(vmax, flip));
        if (any_index)
            for (int k = 0; k < 8; ++k) {
                lo = std::min<uint32_t>(lo, mins[k]);
                hi = std::max<uint32_t>(hi, maxs[k]);
            }
    }
#endif
    // Finishes the last one to seven 16-bit indices after the vector loop, and does the whole list
    // for 32-bit indices or without SSE2.
    for (; i < count; ++i) {
        T raw;
        std::memcpy(&raw, p + size_t(i) * sizeof(T), sizeof(T));
        if constexpr (kBig != (std::endian::native == std::endian::big)) raw = swap(raw);
        const uint32_t v = raw;
        const uint32_t is_restart = v == restart;
        out[i] = is_restart ? kRestartIndex : v;
        lo = std::min(lo, is_restart ? 0xFFFFFFFFu : v);
        hi = std::max(hi, is_restart ? 0u : v);
        restarts |= is_restart;
    }
    e.min_index = lo;
    e.max_index = hi;
    e.has_restart = restarts != 0;
}

}  // namespace

// Bit 3 is ignored here, so types 1 and 9 have four bytes per index and the others two.
uint32_t index_size(uint32_t index_type) { return (index_type & ~8u) == 1 ? 4 : 2; }

bool index_big_endian(uint32_t index_type) { return index_type >= 4; }

// Each step can be undone, so for one index type no two pairs of count and address share a key.
uint64_t index_cache_key(uint32_t count, uint32_t index_buffer, uint32_t index_type) {
    uint64_t k = ((uint64_t(count) << 32) | index_buffer) ^ 0x955bbd8432d71b2aull;
    k *= kPrime;
    k = (k ^ (k >> 29) ^ (index_type & 0xFF)) * kPrime;
    k = (k ^ ((index_type >> 8) & 0xFF)) * kPrime;
    k = (k ^ ((index_type >> 16) & 0xFF)) * kPrime;
    k = (k ^ (index_type >> 24)) * kPrime;
    return k;
}

IndexConversion convert_indices(IndexCache& cache, const uint8_t* guest, const DrawParams& params,
                                uint64_t frame) {
    IndexConversion r;
    const uint32_t size = index_size(params.index_type);
    // Computed in 64 bits: a count of 0x40000000 with four bytes each would wrap to 0 in 32 bits
    // and pass the range test.
    const uint64_t bytes = uint64_t(params.count) * size;
    if (uint64_t(params.index_buffer) + bytes > (uint64_t(1) << 32)) {
        r.status = IndexConversion::kOutsideGuest;
        return r;
    }
    const uint8_t* data = guest + params.index_buffer;
    // Hashed on every call, hit or miss, because the guest may rewrite the buffer in place under
    // the same key.
    const uint64_t content = content_hash64(data, size_t(bytes));
    IndexCacheEntry& e = cache.entries[index_cache_key(params.count, params.index_buffer, params.index_type)];
    if (!(e.valid && e.content == content)) {
        cache.index_conversions += 1;
        // last_frame is the frame of the last conversion, not of the last use. Converted in frame
        // 10 and again in frame 12, the entry becomes volatile; in frame 13 it would not.
        if (e.valid && e.last_frame + 2 >= frame) e.is_volatile = true;
        e.last_frame = frame;
        e.valid = true;
        e.content = content;
        // The old arena copy holds the previous list; forgetting it makes place_indices upload the
        // new one.
        e.arena = {};
        // Must come before read_indices, which writes through the vector's data pointer and never
        // grows it.
        e.indices.resize(params.count);
        const bool big = index_big_endian(params.index_type);
        if (size == 4)
            big ? read_indices<uint32_t, true>(data, params.count, e)
                : read_indices<uint32_t, false>(data, params.count, e);
        else
            big ? read_indices<uint16_t, true>(data, params.count, e)
                : read_indices<uint16_t, false>(data, params.count, e);
        // Restarts are left as they are so that they remain recognisable: 7, 5, restart, 9 becomes
        // 2, 0, restart, 4.
        if (e.min_index <= e.max_index && e.min_index != 0)
            for (uint32_t& v : e.indices)
                if (v != kRestartIndex) v -= e.min_index;
    }
    r.entry = &e;
    // Tested outside the conversion branch so that a cache hit ends here as well; so does a count
    // of 0.
    if (e.min_index > e.max_index) {
        r.status = IndexConversion::kAllRestart;
        return r;
    }
    // base_vertex is added here and not stored, so draws that differ only in it share one entry.
    // With min_index 5 and a base_vertex of -2, lo is 3.
    r.lo = e.min_index + params.base_vertex;
    r.hi = e.max_index + params.base_vertex;
    return r;
}

}  // namespace tnrx::gfx
