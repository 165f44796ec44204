// Internals shared by the inflate decoder's files: the packed lookup entries of a
// HuffmanTable and the bit-buffer operations on an InflateState.
#pragma once

#include <cstring>

#include "runtime/loader/inflate.h"

namespace inflate_detail {

// A lookup entry: bits 0-3 the code's length in bits (for a subtable entry: counted from
// the code's first bit), bits 4-7 the kind, bits 8-11 extra bits (lengths, distances) or
// a subtable's index bits, bits 16-31 the value (literal byte, length or distance base,
// code-length symbol, subtable start).
enum EntryKind : uint32_t {
    kind_literal = 0,
    kind_length = 1,
    kind_distance = 2,
    kind_end_of_block = 3,
    kind_symbol = 4,
    kind_subtable = 5,
    kind_invalid = 6,
};

constexpr uint32_t make_entry(uint32_t kind, uint32_t code_bits, uint32_t extra,
                              uint32_t value) {
    return code_bits | (kind << 4) | (extra << 8) | (value << 16);
}
constexpr uint32_t entry_kind(uint32_t e) { return (e >> 4) & 0xF; }
constexpr unsigned entry_bits(uint32_t e) { return e & 0xF; }
constexpr unsigned entry_extra(uint32_t e) { return (e >> 8) & 0xF; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }

constexpr uint32_t invalid_entry = make_entry(kind_invalid, 0, 0, 0);

// Root table sizes: most codes resolve in one lookup, and the tables stay cheap to build
// for each dynamic block.
constexpr unsigned code_length_root_bits = 7;
constexpr unsigned literal_length_root_bits = 10;
constexpr unsigned distance_root_bits = 8;

// The entry for the next code in bits (first bit in bit 0), for a table of Root bits.
template <unsigned Root>
inline uint32_t lookup_root(const HuffmanTable& t, uint64_t bits) {
    uint32_t e = t.entry[bits & ((1u << Root) - 1)];
    if (entry_kind(e) == kind_subtable) {
        uint32_t sub = uint32_t(bits >> Root) & ((1u << entry_extra(e)) - 1);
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

// Makes room for at least need more bytes after the produced ones (need must not pass the
// limit). Grows geometrically, within the vector's capacity while that suffices.
void grow_output(InflateState& s, size_t need);

}  // namespace inflate_detail
