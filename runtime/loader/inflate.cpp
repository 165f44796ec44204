// zlib stream decoding: header, the block sequence (stored, fixed, dynamic) and the
// Adler-32 trailer.
#include "runtime/loader/inflate.h"

#include <algorithm>

#include "runtime/loader/inflate_internal.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx {

using namespace inflate_detail;

namespace {

// One object holds both codes, so a single static initialisation builds the pair together.
struct FixedTables {
    HuffmanTable literal_length;
    HuffmanTable distance;
    FixedTables() { build_fixed_huffman(literal_length, distance); }
};

// Built on the first fixed-code block of the process, under the static's guard.
const FixedTables& fixed_tables() {
    static const FixedTables tables;
    return tables;
}

// The header sends the lengths in this order and may stop early; symbols not reached keep length
// 0. With hclen 0, four lengths arrive, for 16, 17, 18 and 0.
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Past the end of the input the bits read as zeros and nothing fails here, so callers must test
// exhausted() before trusting a result.
uint32_t take_bits(InflateState& s, unsigned n) {
    refill(s);
    uint32_t v = uint32_t(s.bitbuf) & ((1u << n) - 1);
    consume(s, n);
    return v;
}

bool stored_block(InflateState& s) {
    if (exhausted(s)) return false;
    const uint8_t* p = align_to_byte(s);
    if (s.in_end - p < 4) return false;
    unsigned len = p[0] | (p[1] << 8);
    unsigned nlen = p[2] | (p[3] << 8);
    // The second field must be the complement of the first: length 0x0005 needs 0xFFFA, whose XOR
    // is 0xFFFF.
    if ((len ^ nlen) != 0xFFFF) return false;
    p += 4;
    if (size_t(s.in_end - p) < len) return false;
    if (len > s.limit - s.produced) return false;
    // Into the room already made; past it a vector is appended to (no zero fill for the
    // stored bytes) and a fixed output's window moves on.
    const size_t room = s.room - s.produced;
    // With 100 bytes of room and a length of 300, 100 bytes fill the room and 200 go past it.
    const size_t first = std::min<size_t>(room, len);
    std::copy(p, p + first, s.out + s.produced);
    if (first < len) {
        if (s.vec) {
            // The room ends at the vector's end, so once it is full an append continues the output
            // exactly. The insert may reallocate, hence track_vector before out is used again.
            s.vec->insert(s.vec->end(), p + first, p + len);
            track_vector(s);
        } else {
            std::copy(p + first, p + len, s.out + s.produced + first);
            s.room = s.produced + len;
        }
    }
    s.produced += len;
    s.in = p + len;
    // Summed while the bytes are in cache.
    sum_produced(s);
    return true;
}

bool dynamic_block(InflateState& s) {
    unsigned hlit = take_bits(s, 5);
    unsigned hdist = take_bits(s, 5);
    unsigned hclen = take_bits(s, 4);
    // These bounds keep nlit within 286 and the distance count within 30, which is what lengths
    // can hold.
    if (hlit > 29 || hdist > 29) return false;

    uint8_t lengths[286 + 30] = {};
    // The array is borrowed for the code-length code. Its table is built before the loop below
    // overwrites these entries, and total is at least 258, so none of the 19 survives.
    for (unsigned i = 0; i < hclen + 4; ++i) lengths[code_length_order[i]] = uint8_t(take_bits(s, 3));
    HuffmanTable table;
    if (!build_huffman_table(table, lengths, 19, HuffmanKind::code_lengths)) return false;

    const unsigned nlit = hlit + 257;
    const unsigned total = nlit + hdist + 1;
    unsigned i = 0;
    while (i < total) {
        refill(s);
        uint32_t e = lookup(table, s.bitbuf);
        if (!is_plain(e)) return false;
        consume(s, entry_consume(e));
        unsigned sym = entry_value(e);
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + take_bits(s, 2);
        } else if (sym == 17) {
            repeat = 3 + take_bits(s, 3);
        } else {
            repeat = 11 + take_bits(s, 7);
        }
        // A run may cross from the literal lengths into the distance lengths, but not pass total:
        // at 250 of 258, a run of 11 is refused.
        if (i + repeat > total) return false;
        while (repeat-- > 0) lengths[i++] = value;
    }
    // One test after the loop is enough, as each pass raises i or returns, even on zeros read past
    // the end.
    if (exhausted(s)) return false;
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return false;

    HuffmanTable literal_length;
    HuffmanTable distance;
    if (!build_huffman_table(literal_length, lengths, nlit, HuffmanKind::literal_length)) {
        return false;
    }
    if (!build_huffman_table(distance, lengths + nlit, hdist + 1, HuffmanKind::distance)) {
        return false;
    }
    return inflate_huffman_block(s, literal_length, distance);
}

bool decode_blocks(InflateState& s) {
    for (;;) {
        unsigned final_block = take_bits(s, 1);
        unsigned type = take_bits(s, 2);
        bool ok;
        switch (type) {
            case 0: ok = stored_block(s); break;
            case 1: {
                const FixedTables& f = fixed_tables();
                ok = inflate_huffman_block(s, f.literal_length, f.distance);
                break;
            }
            case 2: ok = dynamic_block(s); break;
            default: ok = false; break;
        }
        if (!ok || exhausted(s)) return false;
        if (final_block) return true;
    }
}

}  // namespace

namespace {

// Six bytes are the two header bytes plus the trailer. For 0x78 0x9C, 120 * 256 + 156 = 30876 = 31
// * 996, so it passes. A preset dictionary (0x20) is refused.
bool header_ok(const uint8_t* data, size_t size) {
    if (size < 6) return false;
    unsigned cmf = data[0];
    unsigned flg = data[1];
    if ((cmf & 0x0F) != 8) return false;
    if (flg & 0x20) return false;
    return (cmf * 256 + flg) % 31 == 0;
}

InflateState start_state(const uint8_t* data, size_t size, size_t limit) {
    InflateState s{};
    s.in = data + 2;
    s.in_end = data + size;
    s.limit = limit;
    s.adler = 1;
    return s;
}

// The Adler-32 trailer after the last block, against the sum of the bytes written.
bool checksum_ok(InflateState& s) {
    const uint8_t* p = align_to_byte(s);
    if (s.in_end - p < 4) return false;
    const uint32_t stated = tnrx::ops::load_u32(p, 0);
    return stated == adler32_update(s.adler, s.out + s.summed, s.produced - s.summed);
}

}  // namespace

bool zlib_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t max_output) {
    if (!header_ok(data, size)) return false;
    InflateState s = start_state(data, size, max_output);
    s.vec = &out;
    s.base = out.size();
    track_vector(s);

    bool ok = decode_blocks(s);
    // Cuts off room grown but not written, on failure too; out and room are then taken afresh
    // before the checksum reads them.
    out.resize(s.base + s.produced);
    track_vector(s);
    return ok && checksum_ok(s);
}

bool zlib_inflate_into(const uint8_t* data, size_t size, uint8_t* out, size_t capacity, size_t* produced,
                       WriteProgress* progress) {
    *produced = 0;
    if (!header_ok(data, size)) return false;
    InflateState s = start_state(data, size, capacity);
    s.out = out;
    s.progress = progress;

    bool ok = decode_blocks(s);
    *produced = s.produced;
    // checksum_ok sums the remaining bytes without advancing progress, so the last count reported
    // there can be below *produced.
    return ok && checksum_ok(s);
}

}  // namespace tnrx
