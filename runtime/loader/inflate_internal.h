// Internals shared by the inflate decoder's files: the packed lookup entries of a
// HuffmanTable and the bit-buffer operations on an InflateState.
#pragma once

#include <cstring>

#include "runtime/loader/inflate.h"

namespace tnrx {

namespace inflate_detail {

// A lookup entry, laid out so that the hot loop needs few operations per symbol:
//   bits 0-7   bits the entry takes from the buffer: the code, plus for a length or
//              distance its extra bits
//   bits 8-11  length and distance: the code's bits (the extra bits follow them);
//              subtable: its index bits; literal pair: the first code's bits
//   bit 15     literal (the byte in the value); with bit 12, a pair of literals, both
//              codes within the root (the first byte low in the value)
//   bit 14     special: subtable (bit 12), end of block (bit 13), a length whose extra
//              bits are still to be added (neither, consume not 0) or invalid (neither,
//              consume 0)
//   bits 16-31 the value: literal byte or bytes, length or distance base,
//              code-length symbol, subtable start
// A distance or code-length symbol has neither flag, and so has a length in the root of
// the literal/length table whose code and extra bits fit the root: there the extra bits
// are part of the index and the value is the length itself.
constexpr uint32_t flag_literal = 0x8000;
constexpr uint32_t flag_special = 0x4000;
constexpr uint32_t flag_end_of_block = 0x2000;
constexpr uint32_t flag_subtable = 0x1000;  // with flag_special
constexpr uint32_t flag_pair = 0x1000;      // with flag_literal

constexpr uint32_t make_entry(uint32_t flags, uint32_t consume, uint32_t field, uint32_t value) {
    return consume | (field << 8) | flags | (value << 16);
}
constexpr unsigned entry_consume(uint32_t e) { return e & 0xFF; }
constexpr unsigned entry_field(uint32_t e) { return (e >> 8) & 0xF; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }
constexpr bool is_literal(uint32_t e) { return (e & flag_literal) != 0; }
constexpr bool is_special(uint32_t e) { return (e & flag_special) != 0; }
constexpr bool is_subtable(uint32_t e) {
    return (e & (flag_special | flag_subtable)) == (flag_special | flag_subtable);
}
constexpr bool is_pair(uint32_t e) { return (e & (flag_literal | flag_pair)) == (flag_literal | flag_pair); }
// Bytes a literal entry writes: one, or two for a pair.
constexpr unsigned literal_count(uint32_t e) { return 1 + ((e >> 12) & 1); }
constexpr bool is_end_of_block(uint32_t e) { return (e & flag_end_of_block) != 0; }
// A length or distance (or code-length symbol): neither literal nor special.
constexpr bool is_plain(uint32_t e) { return (e & (flag_literal | flag_special)) == 0; }

constexpr uint32_t invalid_entry = make_entry(flag_special, 0, 0, 0);
constexpr bool is_invalid(uint32_t e) { return is_special(e) && (e & 0xFF) == 0; }

// The base plus the extra bits of a length or distance entry, from the buffer as it
// stood when the entry was looked up.
inline uint32_t entry_number(uint32_t e, uint64_t bits) {
    const uint32_t taken = uint32_t(bits) & ((1u << entry_consume(e)) - 1);
    return entry_value(e) + (taken >> entry_field(e));
}

// Root table sizes: most codes resolve in one lookup, and the tables stay cheap to build
// for each dynamic block.
constexpr unsigned code_length_root_bits = 7;
constexpr unsigned literal_length_root_bits = 11;
constexpr unsigned distance_root_bits = 8;

// The entry for the next code in bits (first bit in bit 0), for a table of Root bits.
template <unsigned Root>
inline uint32_t lookup_root(const HuffmanTable& t, uint64_t bits) {
    uint32_t e = t.entry[bits & ((1u << Root) - 1)];
    if (is_subtable(e)) {
        const uint32_t sub = uint32_t(bits >> Root) & ((1u << entry_field(e)) - 1);
        e = t.entry[entry_value(e) + sub];
    }
    return e;
}

inline uint32_t lookup(const HuffmanTable& t, uint64_t bits) {
    switch (t.root_bits) {
        case literal_length_root_bits: return lookup_root<literal_length_root_bits>(t, bits);
        case distance_root_bits: return lookup_root<distance_root_bits>(t, bits);
        default: return lookup_root<code_length_root_bits>(t, bits);
    }
}

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // the host is little-endian
}

// Tops the bit buffer up to at least 56 bits. Bits above bitsleft are either zero or the
// true next input bits, so re-reading a partly held byte leaves the buffer unchanged.
inline void refill(InflateState& s) {
    if (s.in_end - s.in >= 8) {
        s.bitbuf |= load_le64(s.in) << s.bitsleft;
        s.in += (63 - s.bitsleft) >> 3;
        s.bitsleft |= 56;
        return;
    }
    while (s.bitsleft < 56) {
        uint64_t byte = 0;
        if (s.in < s.in_end) {
            byte = *s.in++;
        } else {
            ++s.overread;  // past the end: a zero byte
        }
        s.bitbuf |= byte << s.bitsleft;
        s.bitsleft += 8;
    }
}

inline void consume(InflateState& s, unsigned n) {
    s.bitbuf >>= n;
    s.bitsleft -= n;
}

// Whether any bit consumed so far lay past the end of the input.
inline bool exhausted(const InflateState& s) { return s.overread * 8 > s.bitsleft; }

// Drops the bits of a partly consumed byte and returns the next whole input byte's
// address; the state then reads on from there. Only valid when not exhausted.
inline const uint8_t* align_to_byte(InflateState& s) {
    const uint8_t* p = s.in - (s.bitsleft / 8 - s.overread);
    s.in = p;
    s.bitbuf = 0;
    s.bitsleft = 0;
    s.overread = 0;
    return p;
}

// Sums the bytes produced since the last sum; they are final now, and a fixed output's
// progress is told so.
void sum_produced(InflateState& s);

// Makes room for at least need more bytes after the produced ones (need must not pass the
// limit). Within the allocation it grows a slice at a time, so that a vector's zero fill
// and the checksum of the bytes made so far run while those bytes are still in cache;
// beyond a vector's capacity, geometrically.
void grow_output(InflateState& s, size_t need);

// Points out and room at a growing output's vector after it changed.
void track_vector(InflateState& s);

}  // namespace inflate_detail

}  // namespace tnrx
