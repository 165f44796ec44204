// Builds DEFLATE and zlib streams bit by bit for the decoder's tests: fields LSB first,
// Huffman codes MSB first, canonical codes from lengths, the fixed code, zlib framing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace inflate_test {

class BitWriter {
public:
    // value's low n bits, least significant first (DEFLATE's order for fields).
    BitWriter& bits(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) bit(i < 32 ? (value >> i) & 1 : 0);
        return *this;
    }
    // A Huffman code of n bits, most significant bit first.
    BitWriter& code(uint32_t code, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((code >> i) & 1);
        return *this;
    }
    BitWriter& align() {
        while (count_ % 8) bit(0);
        return *this;
    }
    BitWriter& byte(uint8_t b) {
        align();
        bytes_.push_back(b);
        count_ += 8;
        return *this;
    }
    BitWriter& raw(const std::vector<uint8_t>& b) {
        for (uint8_t x : b) byte(x);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void bit(unsigned b) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= uint8_t(b << (count_ % 8));
        ++count_;
    }
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

// Canonical codes for a set of lengths (RFC 1951 section 3.2.2).
struct Canonical {
    std::vector<uint32_t> code;
    std::vector<uint8_t> len;
    explicit Canonical(const std::vector<uint8_t>& lengths) : code(lengths.size()), len(lengths) {
        unsigned count[16] = {};
        for (uint8_t l : lengths) count[l]++;
        count[0] = 0;
        uint32_t next[16] = {};
        uint32_t c = 0;
        for (unsigned bits = 1; bits < 16; ++bits) {
            c = (c + count[bits - 1]) << 1;
            next[bits] = c;
        }
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s]) code[s] = next[lengths[s]]++;
        }
    }
    void put(BitWriter& w, unsigned symbol) const { w.code(code[symbol], len[symbol]); }
};

inline std::vector<uint8_t> fixed_lengths() {
    std::vector<uint8_t> l(288);
    for (unsigned i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}

inline const Canonical& fixed_code() {
    static const Canonical c(fixed_lengths());
    return c;
}
inline const Canonical& fixed_distance_code() {
    static const Canonical c(std::vector<uint8_t>(30, 5));
    return c;
}

struct LengthBase {
    unsigned symbol;
    unsigned base;
    unsigned extra;
};

inline const unsigned* length_bases() {
    static const unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    return base;
}
inline const unsigned* length_extras() {
    static const unsigned extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    return extra;
}
inline const unsigned* distance_bases() {
    static const unsigned base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                      33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    return base;
}
inline const unsigned* distance_extras() {
    static const unsigned extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    return extra;
}

// Base and extra bits of length symbol 257-285 and distance symbol 0-29 (RFC 1951).
inline LengthBase length_code(unsigned symbol) {
    return {symbol, length_bases()[symbol - 257], length_extras()[symbol - 257]};
}
inline LengthBase distance_code(unsigned symbol) {
    return {symbol, distance_bases()[symbol], distance_extras()[symbol]};
}

// The symbol for a match length 3-258 and for a distance 1-32768.
inline LengthBase length_symbol(unsigned length) {
    for (unsigned i = 29; i-- > 0;) {
        if (length >= length_bases()[i]) return length_code(257 + i);
    }
    return {0, 0, 0};
}
inline LengthBase distance_symbol(unsigned distance) {
    for (unsigned i = 30; i-- > 0;) {
        if (distance >= distance_bases()[i]) return distance_code(i);
    }
    return {0, 0, 0};
}

// A match of length at distance with the given literal/length and distance codes.
inline void put_match(BitWriter& w, const Canonical& lit, const Canonical& dist, unsigned length,
                      unsigned distance) {
    LengthBase l = length_symbol(length);
    lit.put(w, l.symbol);
    w.bits(length - l.base, l.extra);
    LengthBase d = distance_symbol(distance);
    dist.put(w, d.symbol);
    w.bits(distance - d.base, d.extra);
}

// Writes a dynamic block header: HLIT, HDIST, HCLEN and the code-length code given by
// cl_lengths (19 entries in symbol order), then the literal/length and distance lengths
// coded with it, symbols 0-15 only.
inline Canonical put_dynamic_header(BitWriter& w, const std::vector<uint8_t>& lit_lengths,
                                    const std::vector<uint8_t>& dist_lengths,
                                    const std::vector<uint8_t>& cl_lengths) {
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.bits(unsigned(lit_lengths.size() - 257), 5);
    w.bits(unsigned(dist_lengths.size() - 1), 5);
    w.bits(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i) w.bits(cl_lengths[order[i]], 3);
    Canonical cl(cl_lengths);
    for (uint8_t l : lit_lengths) cl.put(w, l);
    for (uint8_t l : dist_lengths) cl.put(w, l);
    return cl;
}

// A code-length code giving symbols 0-18 five bits each (incomplete, which the decoder
// accepts).
inline std::vector<uint8_t> flat_code_length_code() { return std::vector<uint8_t>(19, 5); }

// Frames DEFLATE data as a zlib stream: header 78 9C (or the given pair), data, and the
// Adler-32 of content as the system zlib computes it.
inline std::vector<uint8_t> zlib_wrap(const std::vector<uint8_t>& deflate,
                                      const std::vector<uint8_t>& content, uint8_t cmf = 0x78,
                                      uint8_t flg = 0x9C) {
    std::vector<uint8_t> out{cmf, flg};
    out.insert(out.end(), deflate.begin(), deflate.end());
    uint32_t a = uint32_t(::adler32(1, content.data(), uInt(content.size())));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(a >> shift));
    return out;
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace inflate_test
