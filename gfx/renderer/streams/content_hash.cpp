/*
 * Four lanes each take one word of a 32-byte block, so no lane waits for another; they are then
 * joined with different multipliers, and the tail is folded in serially.
 */
#include "gfx/renderer/streams/content_hash.h"

#include <cstring>

namespace tnrx::gfx {
namespace {

constexpr uint64_t kPrime = 0x100000001b3ull;

inline uint64_t mix(uint64_t x) {
    const uint64_t y = x * kPrime;
    return y ^ (y >> 29);
}

inline uint64_t word_at(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
    return w;
}

}  // namespace

uint64_t content_hash64(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The size seeds the first lane, so runs of zeros that differ in length start from different
    // states.
    uint64_t a = uint64_t(size) ^ 0x9e3779b97f4a7c15ull;
    uint64_t b = 0xc2b2ae3d27d4eb4full, c = 0x165667b19e3779f9ull, d = 0x27d4eb2f165667c5ull;
    size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        a = mix(a ^ word_at(p + at));
        b = mix(b ^ word_at(p + at + 8));
        c = mix(c ^ word_at(p + at + 16));
        d = mix(d ^ word_at(p + at + 24));
    }
    // Below 32 bytes the same expression runs over the untouched starting values.
    uint64_t h = (b * 31) ^ (c * 961) ^ (d * 29791) ^ a;
    // For 45 bytes, one block covers 0 to 31, one word 32 to 39 and five single bytes the rest.
    for (; at + 8 <= size; at += 8) h = mix(h ^ word_at(p + at));
    for (; at < size; ++at) h = (h ^ p[at]) * kPrime;
    return h;
}

}  // namespace tnrx::gfx
