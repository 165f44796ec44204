// Canonical Huffman codes for the inflate decoder: counts and sorted symbols, and the
// lookup entries (a root table indexed by the next bits, subtables for longer codes).
#include "runtime/loader/inflate_internal.h"

namespace tnrx {

using namespace inflate_detail;

namespace {

struct LengthCode {
    uint16_t base;
    uint8_t extra;
};

constexpr LengthCode length_codes[29] = {
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1},  {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3},  {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0},
};

constexpr LengthCode distance_codes[30] = {
    {1, 0},     {2, 0},     {3, 0},     {4, 0},      {5, 1},      {7, 1},      {9, 2},     {13, 2},
    {17, 3},    {25, 3},    {33, 4},    {49, 4},     {65, 5},     {97, 5},     {129, 6},   {193, 6},
    {257, 7},   {385, 7},   {513, 8},   {769, 8},    {1025, 9},   {1537, 9},   {2049, 10}, {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13},
};

uint32_t symbol_entry(HuffmanKind kind, unsigned symbol, unsigned bits) {
    switch (kind) {
        case HuffmanKind::code_lengths: return make_entry(0, bits, bits, symbol);
        case HuffmanKind::literal_length:
            if (symbol < 256) return make_entry(flag_literal, bits, 1, symbol);
            if (symbol == 256) return make_entry(flag_special | flag_end_of_block, bits, 0, 0);
            if (symbol <= 285) {
                // Resolved with its extra bits by the table builder where they fit the root.
                const LengthCode& c = length_codes[symbol - 257];
                return make_entry(flag_special, bits + c.extra, bits, c.base);
            }
            return invalid_entry;
        case HuffmanKind::distance:
            if (symbol < 30) {
                const LengthCode& c = distance_codes[symbol];
                return make_entry(0, bits + c.extra, bits, c.base);
            }
            return invalid_entry;
    }
    return invalid_entry;
}

unsigned root_bits_for(HuffmanKind kind) {
    switch (kind) {
        case HuffmanKind::code_lengths: return code_length_root_bits;
        case HuffmanKind::literal_length: return literal_length_root_bits;
        case HuffmanKind::distance: return distance_root_bits;
    }
    return code_length_root_bits;
}

// The bytes 0-255 with their bits in reverse order.
struct ByteReversal {
    uint8_t r[256];
    constexpr ByteReversal() : r() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned v = 0;
            for (unsigned b = 0; b < 8; ++b) v |= ((i >> b) & 1u) << (7 - b);
            r[i] = uint8_t(v);
        }
    }
};
constexpr ByteReversal byte_reversal;

// The low n bits (n <= 16) of code in reverse order: codes are sent first bit first,
// and the lookup indexes by the next bits with the first in bit 0.
uint32_t reverse_bits(uint32_t code, unsigned n) {
    const uint32_t r16 = (uint32_t(byte_reversal.r[code & 0xFF]) << 8) | byte_reversal.r[(code >> 8) & 0xFF];
    return r16 >> (16 - n);
}

// A literal whose code is shorter than the root, so that another code may follow it there.
struct ShortLiteral {
    uint16_t index;  // reversed code
    uint8_t bits;
    uint8_t byte;
};

// Enters a pair for every two short literals whose codes together fit the root, at the
// indices that start with both, so that runs of literals take half the lookups. By code
// rather than by index: each pair's entries are a plain strided fill, without a branch
// per root entry. The literals come ordered by code length, shortest first.
void pair_literals(HuffmanTable& t, unsigned root, const ShortLiteral* lit, unsigned n) {
    const uint32_t size = 1u << root;
    for (unsigned f = 0; f < n; ++f) {
        const ShortLiteral a = lit[f];
        for (unsigned g = 0; g < n && a.bits + lit[g].bits <= root; ++g) {
            const ShortLiteral b = lit[g];
            const unsigned bits = a.bits + b.bits;
            const uint32_t e =
                make_entry(flag_literal | flag_pair, bits, a.bits, a.byte | (uint32_t(b.byte) << 8));
            for (uint32_t i = a.index | (uint32_t(b.index) << a.bits); i < size; i += 1u << bits) {
                t.entry[i] = e;
            }
        }
    }
}

}  // namespace

bool build_huffman_table(HuffmanTable& t, const uint8_t* lengths, unsigned n, HuffmanKind kind) {
    if (n > HuffmanTable::max_symbols) return false;
    // The symbols go in four quarters side by side, each counted and placed with its own
    // counters, so that a run of equal lengths does not make every step wait on one
    // counter in memory. A length above 15 shows in the OR of them all.
    const unsigned quarter = (n + 3) / 4;
    uint8_t padded[HuffmanTable::max_symbols + 4];
    std::memcpy(padded, lengths, n);
    std::memset(padded + n, 0, 4 * quarter - n);
    uint16_t counts[4][16] = {};
    unsigned seen = 0;
    for (unsigned j = 0; j < quarter; ++j) {
        const unsigned l0 = padded[j], l1 = padded[quarter + j];
        const unsigned l2 = padded[2 * quarter + j], l3 = padded[3 * quarter + j];
        seen |= l0 | l1 | l2 | l3;
        ++counts[0][l0 & 15];
        ++counts[1][l1 & 15];
        ++counts[2][l2 & 15];
        ++counts[3][l3 & 15];
    }
    if (seen > 15) return false;
    uint16_t count[16];
    for (unsigned len = 0; len < 16; ++len) {
        count[len] = uint16_t(counts[0][len] + counts[1][len] + counts[2][len] + counts[3][len]);
    }
    count[0] = 0;

    int left = 1;  // bit patterns of the current length not yet taken
    for (unsigned len = 1; len <= 15; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return false;
    }

    // Where each quarter's symbols of each length go; those of length 0 all land in one
    // slot past the end, so that placing needs no branch.
    uint16_t offset[4][16];
    unsigned at = 0;
    for (unsigned len = 1; len < 16; ++len) {
        for (unsigned q = 0; q < 4; ++q) {
            offset[q][len] = uint16_t(at);
            at += counts[q][len];
        }
    }
    const unsigned total = at;
    for (unsigned q = 0; q < 4; ++q) offset[q][0] = uint16_t(total);
    uint16_t sorted[HuffmanTable::max_symbols + 1];
    for (unsigned j = 0; j < quarter; ++j) {
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned len = padded[q * quarter + j] & 15;
            sorted[offset[q][len]] = uint16_t(q * quarter + j);
            offset[q][len] = uint16_t(offset[q][len] + (len != 0));
        }
    }
    std::memcpy(t.count, count, sizeof count);
    std::memcpy(t.symbol, sorted, total * sizeof(uint16_t));

    const unsigned root = root_bits_for(kind);
    const uint32_t root_size = 1u << root;
    t.kind = kind;
    t.root_bits = uint8_t(root);

    // The root by doubling: once the first 2^len entries hold every code of up to len
    // bits (a code of l bits at every index whose low l bits are its reversed code), a
    // copy of them extends that to 2^(len+1) entries, and the codes of len+1 bits go in.
    // A length whose code and extra bits fit the root is entered once more when the
    // table reaches their combined width: one entry per value of the extra bits, each
    // with the length itself, over the copies of the code's first entry.
    t.entry[0] = invalid_entry;
    struct Pending {
        uint32_t index;  // reversed code
        uint8_t bits;    // code length
        uint8_t extra;
        uint16_t base;
    };
    Pending pending[29];
    unsigned pending_count = 0;
    ShortLiteral short_literals[256];
    unsigned short_count = 0;
    unsigned next = 0;  // index in sorted of the next code
    uint32_t code = 0;  // canonical code of the next code, at its length
    for (unsigned len = 1; len <= root; ++len) {
        const uint32_t half = 1u << (len - 1);
        std::memcpy(&t.entry[half], &t.entry[0], half * sizeof(uint32_t));
        for (const unsigned last = next + count[len]; next < last; ++next, ++code) {
            const unsigned symbol = sorted[next];
            const uint32_t index = reverse_bits(code, len);
            const uint32_t e = symbol_entry(kind, symbol, len);
            t.entry[index] = e;
            if (kind == HuffmanKind::literal_length && symbol < 256 && len < root) {
                short_literals[short_count++] = {uint16_t(index), uint8_t(len), uint8_t(symbol)};
            }
            if (kind == HuffmanKind::literal_length && symbol > 256 && symbol <= 285 &&
                entry_consume(e) <= root) {
                pending[pending_count++] = {index, uint8_t(len), uint8_t(entry_consume(e) - len),
                                            uint16_t(entry_value(e))};
            }
        }
        code <<= 1;
        for (unsigned p = 0; p < pending_count; ++p) {
            const Pending& l = pending[p];
            if (l.bits + l.extra != len) continue;
            for (uint32_t k = 0; k < (1u << l.extra); ++k) {
                t.entry[l.index | (k << l.bits)] = make_entry(0, len, len, l.base + k);
            }
        }
    }
    pair_literals(t, root, short_literals, short_count);
    if (next == total) return true;

    // Canonical codes of the codes longer than the root, in the order of sorted.
    uint16_t code_of[HuffmanTable::max_symbols];
    uint8_t len_of[HuffmanTable::max_symbols];
    for (unsigned len = root + 1, k = next; len <= 15; ++len) {
        for (unsigned j = 0; j < count[len]; ++j, ++k) {
            code_of[k] = uint16_t(code++);
            len_of[k] = uint8_t(len);
        }
        code <<= 1;
    }

    // Longer codes share root prefixes in runs; each prefix gets one subtable wide
    // enough for its longest code.
    uint32_t next_sub = root_size;
    unsigned i = next;
    while (i < total) {
        uint32_t prefix = code_of[i] >> (len_of[i] - root);
        unsigned end = i + 1;
        while (end < total && (uint32_t(code_of[end]) >> (len_of[end] - root)) == prefix) ++end;
        unsigned sub_bits = len_of[end - 1] - root;
        uint32_t sub_size = 1u << sub_bits;
        if (next_sub + sub_size > HuffmanTable::max_entries) return false;  // cannot happen
        for (uint32_t j = 0; j < sub_size; ++j) t.entry[next_sub + j] = invalid_entry;
        t.entry[reverse_bits(prefix, root)] = make_entry(flag_special | flag_subtable, 0, sub_bits, next_sub);
        for (; i < end; ++i) {
            unsigned tail = len_of[i] - root;
            uint32_t e = symbol_entry(kind, sorted[i], len_of[i]);
            uint32_t suffix = code_of[i] & ((1u << tail) - 1);
            for (uint32_t j = reverse_bits(suffix, tail); j < sub_size; j += 1u << tail) {
                t.entry[next_sub + j] = e;
            }
        }
        next_sub += sub_size;
    }
    return true;
}

void build_fixed_huffman(HuffmanTable& literal_length, HuffmanTable& distance) {
    uint8_t lengths[288];
    for (unsigned i = 0; i < 144; ++i) lengths[i] = 8;
    for (unsigned i = 144; i < 256; ++i) lengths[i] = 9;
    for (unsigned i = 256; i < 280; ++i) lengths[i] = 7;
    for (unsigned i = 280; i < 288; ++i) lengths[i] = 8;
    build_huffman_table(literal_length, lengths, 288, HuffmanKind::literal_length);
    for (unsigned i = 0; i < 30; ++i) lengths[i] = 5;
    build_huffman_table(distance, lengths, 30, HuffmanKind::distance);
}

}  // namespace tnrx
