// Decoding of one Huffman-coded DEFLATE block. A fast loop runs while at least 16 input
// bytes and a whole match's worth of output room remain, with branch-free refills and
// word-wide copies; a careful step with exact checks handles the ends.
#include <algorithm>

#include "runtime/loader/inflate_internal.h"

using namespace inflate_detail;

namespace {

enum class Step { more, end_of_block, fail };

// Room the fast loop needs per pass: output for two literals and a 258-byte match plus
// the bytes that word-wide copies may write past its end; input for two 8-byte refills.
constexpr size_t fast_out_room = 258 + 2 + 32;
constexpr ptrdiff_t fast_in_room = 16;

inline void copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }
inline void copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// Copies len bytes from dist back; may write up to 16 bytes past op + len.
inline void copy_match(uint8_t* op, size_t dist, size_t len) {
    uint8_t* end = op + len;
    const uint8_t* src = op - dist;
    if (dist >= 16) {
        do {
            copy16(op, src);
            op += 16;
            src += 16;
        } while (op < end);
    } else if (dist >= 8) {
        do {
            copy8(op, src);
            op += 8;
            src += 8;
        } while (op < end);
    } else if (dist == 1) {
        uint64_t v = uint64_t(*src) * 0x0101010101010101ull;
        do {
            std::memcpy(op, &v, 8);
            op += 8;
        } while (op < end);
    } else {
        // Short period: lay down 8 bytes one at a time, then copy 8 at a time from a whole
        // number of periods back that is at least 8, so no chunk overlaps itself.
        for (int i = 0; i < 8; ++i) op[i] = src[i];
        size_t period = dist * ((8 + dist - 1) / dist);
        for (op += 8; op < end; op += 8) copy8(op, op - period);
    }
}

Step fast_loop(InflateState& s, const HuffmanTable& lt, const HuffmanTable& dt) {
    std::vector<uint8_t>& v = *s.out;
    uint8_t* const obase = v.data() + s.base;
    uint8_t* op = obase + s.produced;
    uint8_t* const oend = v.data() + v.size();
    const uint8_t* in = s.in;
    const uint8_t* const in_end = s.in_end;
    uint64_t bb = s.bitbuf;
    unsigned bl = s.bitsleft;
    Step result = Step::more;

    while (in_end - in >= fast_in_room && size_t(oend - op) >= fast_out_room) {
        bb |= load_le64(in) << bl;
        in += (63 - bl) >> 3;
        bl |= 56;

        // Up to three literals per refill (15 bits each at most); a symbol that follows
        // a literal was looked up with at least 26 bits held, so it stays valid across
        // the refill that makes room for its extra bits and distance.
        uint32_t e = lookup_root<literal_length_root_bits>(lt, bb);
        if (entry_kind(e) == kind_literal) {
            bb >>= entry_bits(e);
            bl -= entry_bits(e);
            *op++ = uint8_t(entry_value(e));
            e = lookup_root<literal_length_root_bits>(lt, bb);
            if (entry_kind(e) == kind_literal) {
                bb >>= entry_bits(e);
                bl -= entry_bits(e);
                *op++ = uint8_t(entry_value(e));
                e = lookup_root<literal_length_root_bits>(lt, bb);
                if (entry_kind(e) == kind_literal) {
                    bb >>= entry_bits(e);
                    bl -= entry_bits(e);
                    *op++ = uint8_t(entry_value(e));
                    continue;
                }
            }
            bb |= load_le64(in) << bl;
            in += (63 - bl) >> 3;
            bl |= 56;
        }
        if (entry_kind(e) == kind_length) {
            unsigned n = entry_bits(e);
            unsigned x = entry_extra(e);
            size_t len = entry_value(e) + (uint32_t(bb >> n) & ((1u << x) - 1));
            bb >>= n + x;
            bl -= n + x;
            uint32_t d = lookup_root<distance_root_bits>(dt, bb);
            if (entry_kind(d) != kind_distance) {
                result = Step::fail;
                break;
            }
            n = entry_bits(d);
            x = entry_extra(d);
            size_t dist = entry_value(d) + (uint32_t(bb >> n) & ((1u << x) - 1));
            bb >>= n + x;
            bl -= n + x;
            if (dist > size_t(op - obase)) {
                result = Step::fail;
                break;
            }
            copy_match(op, dist, len);
            op += len;
            continue;
        }
        if (entry_kind(e) == kind_end_of_block) {
            bb >>= entry_bits(e);
            bl -= entry_bits(e);
            result = Step::end_of_block;
            break;
        }
        result = Step::fail;
        break;
    }

    s.in = in;
    s.bitbuf = bb;
    s.bitsleft = bl;
    s.produced = size_t(op - obase);
    return result;
}

// One symbol (and its match) with every check made explicitly.
Step careful_step(InflateState& s, const HuffmanTable& lt, const HuffmanTable& dt) {
    size_t room = s.out->size() - s.base - s.produced;
    if (room < fast_out_room && s.limit - s.produced > room) {
        grow_output(s, std::min(fast_out_room, s.limit - s.produced));
    }

    refill(s);
    uint32_t e = lookup_root<literal_length_root_bits>(lt, s.bitbuf);
    uint32_t kind = entry_kind(e);
    if (kind != kind_literal && kind != kind_length && kind != kind_end_of_block) {
        return Step::fail;
    }
    consume(s, entry_bits(e));
    if (exhausted(s)) return Step::fail;
    if (kind == kind_end_of_block) return Step::end_of_block;
    if (kind == kind_literal) {
        if (s.produced == s.limit) return Step::fail;
        grow_output(s, 1);
        (*s.out)[s.base + s.produced++] = uint8_t(entry_value(e));
        return Step::more;
    }

    unsigned x = entry_extra(e);
    size_t len = entry_value(e) + (uint32_t(s.bitbuf) & ((1u << x) - 1));
    consume(s, x);
    refill(s);
    uint32_t d = lookup_root<distance_root_bits>(dt, s.bitbuf);
    if (entry_kind(d) != kind_distance) return Step::fail;
    consume(s, entry_bits(d));
    x = entry_extra(d);
    size_t dist = entry_value(d) + (uint32_t(s.bitbuf) & ((1u << x) - 1));
    consume(s, x);
    if (dist > s.produced) return Step::fail;
    if (len > s.limit - s.produced) return Step::fail;
    grow_output(s, len);
    uint8_t* op = s.out->data() + s.base + s.produced;
    // Byte by byte: the source may overlap what this copy writes (dist < len repeats).
    const uint8_t* src = op - dist;
    for (size_t i = 0; i < len; ++i) op[i] = src[i];
    s.produced += len;
    return Step::more;
}

}  // namespace

void inflate_detail::grow_output(InflateState& s, size_t need) {
    std::vector<uint8_t>& v = *s.out;
    size_t used = v.size() - s.base;
    if (used - s.produced >= need) return;
    size_t want = std::max({s.produced + need, used * 2, size_t(4096)});
    // Stay within what the caller reserved while that is enough.
    size_t reserved = v.capacity() > s.base ? v.capacity() - s.base : 0;
    if (want > reserved && s.produced + need <= reserved) want = reserved;
    v.resize(s.base + std::min(want, s.limit));
}

bool inflate_huffman_block(InflateState& s, const HuffmanTable& literal_length,
                           const HuffmanTable& distance) {
    if (literal_length.kind != HuffmanKind::literal_length ||
        distance.kind != HuffmanKind::distance) {
        return false;
    }
    for (;;) {
        Step r = fast_loop(s, literal_length, distance);
        if (r == Step::more) r = careful_step(s, literal_length, distance);
        if (r == Step::end_of_block) return true;
        if (r == Step::fail) return false;
    }
}
