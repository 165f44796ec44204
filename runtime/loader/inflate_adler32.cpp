// Adler-32 for the inflate decoder: 64-byte blocks with AVX-512 VNNI or 32-byte blocks with
// AVX2 where the processor has them, else 16-byte blocks with SSE2 where the host has it.
#include <algorithm>

#include "runtime/loader/inflate.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tnrx {

namespace {

constexpr uint32_t adler_base = 65521;
// The most bytes that can be summed before the 32-bit sums must be reduced.
constexpr size_t adler_nmax = 5552;
// The same for the AVX2 blocks, whose lanes each see an eighth of the bytes and whose
// totals are reduced in 64 bits: the sum of the running sums stays within 32 bits for
// 2,052 blocks. Fewer reductions matter most for stored blocks, where summing is most of
// the work.
constexpr size_t avx2_nmax = 32 * 1024;
// Likewise for the 64-byte AVX-512 blocks (2,052 of them).
constexpr size_t avx512_nmax = 64 * 1024;

#if defined(__x86_64__)
// Sums whole 32-byte blocks of p[0..n) (n at most avx2_nmax) into a and b, reduced;
// returns how many bytes it took.
__attribute__((target("avx2"))) size_t adler32_blocks_avx2(uint32_t& a, uint32_t& b, const uint8_t* p,
                                                           size_t n) {
    const size_t blocks = n / 32;
    if (blocks == 0) return 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                             16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    __m256i sum = zero;       // bytes summed so far in this run
    __m256i sum_prev = zero;  // sum of `sum` as it stood before each block
    __m256i weighted = zero;  // bytes times their distance from the block's end
    size_t i = 0;
    // Two blocks a step: their weighted bytes fit 16 bits added (2 x 16,320), so one
    // widening multiply serves both.
    for (; i + 2 <= blocks; i += 2) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i + 32));
        const __m256i s0 = _mm256_sad_epu8(v0, zero);
        const __m256i s1 = _mm256_sad_epu8(v1, zero);
        sum_prev = _mm256_add_epi32(sum_prev, _mm256_add_epi32(_mm256_slli_epi32(sum, 1), s0));
        sum = _mm256_add_epi32(sum, _mm256_add_epi32(s0, s1));
        const __m256i w =
            _mm256_add_epi16(_mm256_maddubs_epi16(v0, weights), _mm256_maddubs_epi16(v1, weights));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(w, ones));
    }
    for (; i < blocks; ++i) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
        sum_prev = _mm256_add_epi32(sum_prev, sum);
        sum = _mm256_add_epi32(sum, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint32_t s[8], sp[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(sp), sum_prev);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    uint64_t bytes = 0, prev = 0, wsum = 0;
    for (int k = 0; k < 8; ++k) {
        bytes += s[k];
        prev += sp[k];
        wsum += w[k];
    }
    const uint64_t b64 = b + 32 * blocks * uint64_t(a) + 32 * prev + wsum;
    a = uint32_t((a + bytes) % adler_base);
    b = uint32_t(b64 % adler_base);
    return 32 * blocks;
}

// Sums whole 64-byte blocks of p[0..n) (n at most avx512_nmax) as the AVX2 blocks do,
// with the weighted bytes multiplied and summed by one VNNI instruction.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) size_t adler32_blocks_avx512(uint32_t& a, uint32_t& b,
                                                                                    const uint8_t* p,
                                                                                    size_t n) {
    const size_t blocks = n / 64;
    if (blocks == 0) return 0;
    alignas(64) static constexpr int8_t weight_bytes[64] = {
        64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
        42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
        20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    const __m512i weights = _mm512_load_si512(weight_bytes);
    const __m512i zero = _mm512_setzero_si512();
    __m512i sum = zero;                          // bytes summed so far in this run (in 64-bit lanes)
    __m512i sum_prev = zero;                     // sum of `sum` as it stood before each block
    __m512i weighted0 = zero, weighted1 = zero;  // two, so the multiplies overlap
    size_t i = 0;
    for (; i + 2 <= blocks; i += 2) {
        const __m512i v0 = _mm512_loadu_si512(p + 64 * i);
        const __m512i v1 = _mm512_loadu_si512(p + 64 * i + 64);
        const __m512i s0 = _mm512_sad_epu8(v0, zero);
        const __m512i s1 = _mm512_sad_epu8(v1, zero);
        sum_prev = _mm512_add_epi32(sum_prev, _mm512_add_epi32(_mm512_add_epi32(sum, sum), s0));
        sum = _mm512_add_epi32(sum, _mm512_add_epi32(s0, s1));
        weighted0 = _mm512_dpbusd_epi32(weighted0, v0, weights);
        weighted1 = _mm512_dpbusd_epi32(weighted1, v1, weights);
    }
    if (i < blocks) {
        const __m512i v = _mm512_loadu_si512(p + 64 * i);
        sum_prev = _mm512_add_epi32(sum_prev, sum);
        sum = _mm512_add_epi32(sum, _mm512_sad_epu8(v, zero));
        weighted0 = _mm512_dpbusd_epi32(weighted0, v, weights);
    }
    alignas(64) uint32_t sv[16], sp[16], w0[16], w1[16];
    _mm512_store_si512(sv, sum);
    _mm512_store_si512(sp, sum_prev);
    _mm512_store_si512(w0, weighted0);
    _mm512_store_si512(w1, weighted1);
    uint64_t bytes = 0, prev = 0, wsum = 0;
    for (int k = 0; k < 16; ++k) {
        bytes += sv[k];
        prev += sp[k];
        wsum += uint64_t(w0[k]) + w1[k];
    }
    const uint64_t b64 = b + 64 * blocks * uint64_t(a) + 64 * prev + wsum;
    a = uint32_t((a + bytes) % adler_base);
    b = uint32_t(b64 % adler_base);
    return 64 * blocks;
}

// Asked once, on first use (a static initialiser could run before the processor's
// features are known).
bool have_avx2() {
#if defined(TNRX_INFLATE_BASELINE_ONLY)
    return false;  // a test build of the code every x86-64 runs
#else
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return yes;
#endif
}

bool have_avx512_vnni() {
#if defined(TNRX_INFLATE_BASELINE_ONLY)
    return false;
#else
    static const bool yes =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni"));
    return yes;
#endif
}
#endif

}  // namespace

uint32_t adler32_update(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
#if defined(__x86_64__)
    if (have_avx512_vnni()) {
        while (n >= 64) {
            const size_t done = adler32_blocks_avx512(a, b, p, std::min(n, avx512_nmax));
            p += done;
            n -= done;
        }
    }
    if (have_avx2()) {
        while (n >= 32) {
            const size_t done = adler32_blocks_avx2(a, b, p, std::min(n, avx2_nmax));
            p += done;
            n -= done;
        }
    }
#endif
    while (n > 0) {
        size_t chunk = std::min(n, adler_nmax);
        n -= chunk;
#if defined(__SSE2__)
        size_t blocks = chunk / 16;
        if (blocks > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i w_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i w_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sum = zero;       // bytes summed so far in this chunk
            __m128i sum_prev = zero;  // sum of `sum` as it stood before each block
            __m128i weighted = zero;  // bytes times their distance from the block's end
            for (size_t i = 0; i < blocks; ++i) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                sum_prev = _mm_add_epi32(sum_prev, sum);
                sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w_lo));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w_hi));
            }
            alignas(16) uint32_t s[4], sp[4], w[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(s), sum);
            _mm_store_si128(reinterpret_cast<__m128i*>(sp), sum_prev);
            _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
            uint64_t bytes = uint64_t(s[0]) + s[1] + s[2] + s[3];
            uint64_t prev = uint64_t(sp[0]) + sp[1] + sp[2] + sp[3];
            uint64_t wsum = uint64_t(w[0]) + w[1] + w[2] + w[3];
            uint64_t b64 = b + 16 * blocks * uint64_t(a) + 16 * prev + wsum;
            a = uint32_t((a + bytes) % adler_base);
            b = uint32_t(b64 % adler_base);
            p += 16 * blocks;
            chunk -= 16 * blocks;
        }
#endif
        while (chunk >= 8) {
            a += p[0];
            b += a;
            a += p[1];
            b += a;
            a += p[2];
            b += a;
            a += p[3];
            b += a;
            a += p[4];
            b += a;
            a += p[5];
            b += a;
            a += p[6];
            b += a;
            a += p[7];
            b += a;
            p += 8;
            chunk -= 8;
        }
        while (chunk-- > 0) {
            a += *p++;
            b += a;
        }
        a %= adler_base;
        b %= adler_base;
    }
    return (b << 16) | a;
}

}  // namespace tnrx
