#include "gfx/renderer/streams/vertex_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

namespace tnrx::gfx {
namespace {

enum class Kind : uint8_t { kNone, kInt, kHalf, kFloat, kPacked44, kPacked1010102 };

struct FormatRow {
    uint8_t bytes;
    uint8_t components;
    uint8_t bits;  // per component, for kInt
    Kind kind;
};

// Indexed by the type (format bits 0-7) up to 0x13.
constexpr FormatRow kFormats[] = {
    {1, 1, 8, Kind::kInt},            // 0x00 8
    {1, 2, 4, Kind::kPacked44},       // 0x01 4:4
    {2, 1, 16, Kind::kInt},           // 0x02 16
    {2, 1, 16, Kind::kHalf},          // 0x03 16 float
    {2, 2, 8, Kind::kInt},            // 0x04 8:8
    {4, 1, 32, Kind::kInt},           // 0x05 32
    {4, 1, 32, Kind::kFloat},         // 0x06 32 float
    {4, 2, 16, Kind::kInt},           // 0x07 16:16
    {4, 2, 16, Kind::kHalf},          // 0x08 16:16 float
    {4, 0, 0, Kind::kNone},           // 0x09 10:11:11 float
    {4, 4, 8, Kind::kInt},            // 0x0A 8:8:8:8
    {4, 4, 0, Kind::kPacked1010102},  // 0x0B 10:10:10:2
    {8, 2, 32, Kind::kInt},           // 0x0C 32:32
    {8, 2, 32, Kind::kFloat},         // 0x0D 32:32 float
    {8, 4, 16, Kind::kInt},           // 0x0E 16:16:16:16
    {8, 4, 16, Kind::kHalf},          // 0x0F 16:16:16:16 float
    {12, 3, 32, Kind::kInt},          // 0x10 32:32:32
    {12, 3, 32, Kind::kFloat},        // 0x11 32:32:32 float
    {16, 4, 32, Kind::kInt},          // 0x12 32:32:32:32
    {16, 4, 32, Kind::kFloat},        // 0x13 32:32:32:32 float
};
constexpr FormatRow kUnknown{4, 0, 0, Kind::kNone};

const FormatRow& row(uint32_t format) {
    const uint32_t type = format & 0xFF;
    return type < std::size(kFormats) ? kFormats[type] : kUnknown;
}

inline uint16_t load16(const uint8_t* p, bool swap) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
    return swap ? __builtin_bswap16(v) : v;
}

inline uint32_t load32(const uint8_t* p, bool swap) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return swap ? __builtin_bswap32(v) : v;
}

inline uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

// Normalised 8-bit values, the most common case, by table (same values as the division).
struct Norm8Tables {
    uint32_t unorm[256], snorm[256];
    Norm8Tables() {
        for (int v = 0; v < 256; ++v) {
            unorm[v] = std::bit_cast<uint32_t>(float(v) / 255.0f);
            snorm[v] = std::bit_cast<uint32_t>(std::max(float(int8_t(v)) / 127.0f, -1.0f));
        }
    }
};
const Norm8Tables kNorm8;

// One n-bit integer component (n <= 32) as its lane, by the format's flags.
[[gnu::always_inline]] inline uint32_t integer_lane(uint32_t raw, uint32_t bits, uint32_t format) {
    const bool is_signed = format & kVertexFormatSigned;
    if (bits == 8 && !(format & (kVertexFormatInteger | kVertexFormatScaled)))
        return is_signed ? kNorm8.snorm[raw] : kNorm8.unorm[raw];
    int64_t value = raw;
    if (is_signed) {
        value = bits < 32 ? int64_t(int32_t(raw << (32 - bits)) >> (32 - bits)) : int64_t(int32_t(raw));
    }
    if (format & kVertexFormatInteger) return uint32_t(value);
    if (format & kVertexFormatScaled) return float_bits(float(value));
    // Below 32 bits value and divisor are exact as floats: one correctly rounded division.
    if (is_signed) {
        const uint64_t max = (uint64_t(1) << (bits - 1)) - 1;
        const float q = bits < 32 ? float(value) / float(max) : float(double(value) / double(max));
        return float_bits(std::max(q, -1.0f));
    }
    const uint64_t max = (uint64_t(1) << bits) - 1;
    return float_bits(bits < 32 ? float(value) / float(max) : float(double(value) / double(max)));
}

}  // namespace

uint32_t vertex_element_bytes(uint32_t format) { return row(format).bytes; }

bool vertex_format_converted(uint32_t format) { return row(format).kind != Kind::kNone; }

uint32_t vertex_format_one(uint32_t format) { return (format & kVertexFormatInteger) ? 1u : 0x3F800000u; }

namespace {

[[gnu::always_inline]] inline uint32_t half_bits(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    if (exponent == 0) return sign | float_bits(float(mantissa) * 0x1p-24f);
    if (exponent == 31) return sign | 0x7F800000u | (mantissa << 13);
    return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

}  // namespace

uint32_t half_to_float_bits(uint16_t half) { return half_bits(half); }

namespace {

// Inlined into the per-element loop of convert_attribute_run.
[[gnu::always_inline]] inline void decode_element(const uint8_t* p, uint32_t format, uint32_t endian,
                                                  uint32_t lanes[4]) {
    const FormatRow& r = row(format);
    const uint32_t one = vertex_format_one(format);
    lanes[0] = lanes[1] = lanes[2] = 0;
    lanes[3] = one;
    const bool swap16 = endian == 1 || endian == 3;
    const bool swap32 = endian == 2 || endian == 3;
    switch (r.kind) {
        case Kind::kNone: return;
        case Kind::kHalf:
            for (uint32_t i = 0; i < r.components; ++i) lanes[i] = half_bits(load16(p + 2 * i, swap16));
            return;
        case Kind::kFloat:
            for (uint32_t i = 0; i < r.components; ++i) lanes[i] = load32(p + 4 * i, swap32);
            return;
        case Kind::kPacked44:
            lanes[0] = integer_lane(p[0] & 0xF, 4, format);
            lanes[1] = integer_lane(p[0] >> 4, 4, format);
            return;
        case Kind::kPacked1010102: {
            const uint32_t w = load32(p, swap32);
            lanes[0] = integer_lane(w & 0x3FF, 10, format);
            lanes[1] = integer_lane((w >> 10) & 0x3FF, 10, format);
            lanes[2] = integer_lane((w >> 20) & 0x3FF, 10, format);
            lanes[3] = integer_lane(w >> 30, 2, format);
            return;
        }
        case Kind::kInt:
            for (uint32_t i = 0; i < r.components; ++i) {
                uint32_t raw;
                if (r.bits == 8) raw = p[i];
                else if (r.bits == 16) raw = load16(p + 2 * i, swap16);
                else raw = load32(p + 4 * i, swap32);
                lanes[i] = integer_lane(raw, r.bits, format);
            }
            return;
    }
}

}  // namespace

void decode_vertex_element(const uint8_t* p, uint32_t format, uint32_t endian, uint32_t lanes[4]) {
    decode_element(p, format, endian, lanes);
}

namespace {

// decode_element with the type's row and the swaps known at compile time: the lanes stay in
// registers.
template <uint32_t Type, bool Swap16, bool Swap32>
[[gnu::always_inline]] inline void decode_fixed(const uint8_t* p, uint32_t format, uint32_t lanes[4]) {
    constexpr FormatRow r = Type < std::size(kFormats) ? kFormats[Type] : kUnknown;
    lanes[0] = lanes[1] = lanes[2] = 0;
    lanes[3] = vertex_format_one(format);
    if constexpr (r.kind == Kind::kHalf) {
#pragma GCC unroll 4
        for (uint32_t i = 0; i < r.components; ++i) lanes[i] = half_bits(load16(p + 2 * i, Swap16));
    } else if constexpr (r.kind == Kind::kFloat) {
#pragma GCC unroll 4
        for (uint32_t i = 0; i < r.components; ++i) lanes[i] = load32(p + 4 * i, Swap32);
    } else if constexpr (r.kind == Kind::kPacked44) {
        lanes[0] = integer_lane(p[0] & 0xF, 4, format);
        lanes[1] = integer_lane(p[0] >> 4, 4, format);
    } else if constexpr (r.kind == Kind::kPacked1010102) {
        const uint32_t w = load32(p, Swap32);
        lanes[0] = integer_lane(w & 0x3FF, 10, format);
        lanes[1] = integer_lane((w >> 10) & 0x3FF, 10, format);
        lanes[2] = integer_lane((w >> 20) & 0x3FF, 10, format);
        lanes[3] = integer_lane(w >> 30, 2, format);
    } else if constexpr (r.kind == Kind::kInt) {
#pragma GCC unroll 4
        for (uint32_t i = 0; i < r.components; ++i) {
            uint32_t raw;
            if constexpr (r.bits == 8) raw = p[i];
            else if constexpr (r.bits == 16) raw = load16(p + 2 * i, Swap16);
            else raw = load32(p + 4 * i, Swap32);
            lanes[i] = integer_lane(raw, r.bits, format);
        }
    }
}

}  // namespace

namespace {

// The loop over a run for one type, its endian swaps and the identity selector fixed at
// compile time: nothing is chosen per element but the bounds.
template <uint32_t Type, bool Swap16, bool Swap32, bool Identity>
void run_loop(const AttributeRun& r, const uint32_t pick[4]) {
    constexpr FormatRow kRow = Type < std::size(kFormats) ? kFormats[Type] : kUnknown;
    constexpr uint32_t esize = kRow.bytes;
    const uint32_t format = (r.format & ~0xFFu) | Type;
    const uint32_t one = vertex_format_one(r.format);
    const uint64_t base = r.address, size = r.size, stride = r.stride, offset = r.offset;
    constexpr uint64_t kGuestEnd = uint64_t(1) << 32;
    uint8_t* dst = r.dst;
    const auto put = [&](const uint8_t* p, uint8_t* to) __attribute__((always_inline)) {
        uint32_t lanes[6];
        decode_fixed<Type, Swap16, Swap32>(p, format, lanes);
        // Lane by lane from registers: one 16-byte copy of lanes stored one by one would wait
        // for those stores (a store-forwarding stall per element).
        if constexpr (Identity) {
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) std::memcpy(to + 4 * i, &lanes[i], 4);
        } else {
            lanes[4] = 0;
            lanes[5] = one;
            const uint32_t out[4] = {lanes[pick[0]], lanes[pick[1]], lanes[pick[2]], lanes[pick[3]]};
            std::memcpy(to, out, 16);
        }
    };
    if (r.count == 0) return;
    // Per vertex without a wrap of the element number, elements lie in increasing order:
    // when the last one is inside the buffer and guest memory, every one is, and the loop
    // needs no test.
    const uint64_t last_e = uint64_t(r.first) + r.begin + r.count - 1;
    if (!r.per_instance && last_e <= 0xFFFFFFFFu) {
        const uint64_t last = offset + stride * last_e;
        if ((!size || last + esize <= size) && base + last + esize <= kGuestEnd) {
            const uint8_t* p = r.guest + base + offset + stride * (uint64_t(r.first) + r.begin);
            for (uint32_t v = 0; v < r.count; ++v, p += stride, dst += r.dst_stride) put(p, dst);
            return;
        }
    }
    for (uint32_t v = r.begin; v != r.begin + r.count; ++v, dst += r.dst_stride) {
        const uint32_t e = r.per_instance ? v / r.divisor : r.first + v;
        const uint64_t o = offset + stride * e;
        // Never read past the buffer's size or the end of guest memory, whatever the buffer's size says.
        if ((size && o + esize > size) || base + o + esize > kGuestEnd) {
            std::memset(dst, 0, 16);
            continue;
        }
        put(r.guest + base + o, dst);
    }
}

using RunLoop = void (*)(const AttributeRun&, const uint32_t*);

template <uint32_t Type>
RunLoop pick_loop(uint32_t endian, bool identity) {
    const bool swap16 = endian == 1 || endian == 3, swap32 = endian == 2 || endian == 3;
    if (identity) {
        if (swap16) return swap32 ? run_loop<Type, true, true, true> : run_loop<Type, true, false, true>;
        return swap32 ? run_loop<Type, false, true, true> : run_loop<Type, false, false, true>;
    }
    if (swap16) return swap32 ? run_loop<Type, true, true, false> : run_loop<Type, true, false, false>;
    return swap32 ? run_loop<Type, false, true, false> : run_loop<Type, false, false, false>;
}

template <uint32_t... Types>
RunLoop pick_loop(uint32_t type, uint32_t endian, bool identity, std::integer_sequence<uint32_t, Types...>) {
    RunLoop loop = nullptr;
    ((type == Types ? (loop = pick_loop<Types>(endian, identity), 0) : 0), ...);
    return loop;
}

}  // namespace

void convert_attribute_run(const AttributeRun& r) {
    // Selector as indices into (x, y, z, w, 0, one).
    uint32_t pick[4];
    bool identity = true;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t s = (r.selector >> (24 - 8 * i)) & 0xFF;
        pick[i] = s < 4 ? s : s == 5 ? 5 : 4;
        identity = identity && pick[i] == i;
    }
    // Types past the table read nothing: they take the loop of type 0x09 (also not read).
    const uint32_t type = r.format & 0xFF;
    const RunLoop loop = pick_loop(type < std::size(kFormats) ? type : 0x09, r.endian, identity,
                                   std::make_integer_sequence<uint32_t, std::size(kFormats)>{});
    loop(r, pick);
}

void apply_component_selector(const uint32_t lanes[4], uint32_t selector, uint32_t one, uint32_t out[4]) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t s = (selector >> (24 - 8 * i)) & 0xFF;
        out[i] = s < 4 ? lanes[s] : s == 5 ? one : 0;
    }
}

}  // namespace tnrx::gfx
