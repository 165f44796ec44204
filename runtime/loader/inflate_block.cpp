// Decoding of one Huffman-coded DEFLATE block. A fast loop runs while at least 16 input
// bytes and a whole match's worth of output room remain, with branch-free refills, the
// next lookup made before a match's copy, and 16-byte or word copies; a careful step with
// exact checks handles the ends. The loop is built plain and for BMI2, chosen at run time.
#include <algorithm>

#include "runtime/loader/inflate_internal.h"

using namespace inflate_detail;

namespace {

enum class Step { more, end_of_block, fail };

// Room the fast loop needs per pass: output for three literal pairs and a 258-byte match
// plus the bytes that chunked copies may write past its end; input for two 8-byte refills.
constexpr size_t fast_out_room = 258 + 6 + 48;
constexpr ptrdiff_t fast_in_room = 16;

// Output slices grown at a time within the reserved capacity (see grow_output).
constexpr size_t output_slice = 32 << 10;

inline void copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }

inline void copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// Writes a literal entry's one or two bytes (always two: a single literal's second is
// overwritten by what follows) and returns the position after them.
inline uint8_t* put_literals(uint8_t* op, uint32_t e) {
    const uint16_t bytes = uint16_t(entry_value(e));
    std::memcpy(op, &bytes, 2);
    return op + literal_count(e);
}

// Copies len bytes from dist back; may write up to 32 bytes past op + len. At a
// distance of 16 or more, 16-byte chunks copied in order never read bytes this copy has
// yet to write; the first two go unconditionally, which covers most matches without a
// data-dependent branch. Distances of 8 to 15 go by 8-byte words likewise.
inline void copy_match(uint8_t* op, size_t dist, size_t len) {
    uint8_t* end = op + len;
    const uint8_t* src = op - dist;
    if (dist >= 16) [[likely]] {
        copy16(op, src);
        copy16(op + 16, src + 16);
        if (len > 32) [[unlikely]] {
            op += 32;
            src += 32;
            do {
                copy16(op, src);
                op += 16;
                src += 16;
            } while (op < end);
        }
    } else if (dist >= 8) {
        copy8(op, src);
        copy8(op + 8, src + 8);
        if (len > 16) {
            op += 16;
            src += 16;
            do {
                copy8(op, src);
                op += 8;
                src += 8;
            } while (op < end);
        }
    } else if (dist == 1) {
        const uint64_t v = uint64_t(*src) * 0x0101010101010101ull;
        uint8_t pattern[16];
        std::memcpy(pattern, &v, 8);
        std::memcpy(pattern + 8, &v, 8);
        do {
            std::memcpy(op, pattern, 16);
            std::memcpy(op + 16, pattern, 16);
            op += 32;
        } while (op < end);
    } else {
        // Short period: lay down 8 bytes one at a time, then copy 8 at a time from a whole
        // number of periods back that is at least 8, so no chunk overlaps itself.
        for (int i = 0; i < 8; ++i) op[i] = src[i];
        size_t period = dist * ((8 + dist - 1) / dist);
        for (op += 8; op < end; op += 8) copy8(op, op - period);
    }
}

// Inlined into one plain and one BMI2 build of the block loop (see decode_block).
[[gnu::always_inline]] inline Step fast_loop(InflateState& s, const HuffmanTable& lt,
                                            const HuffmanTable& dt) {
    uint8_t* const obase = s.out;
    uint8_t* op = obase + s.produced;
    uint8_t* const oend = obase + s.room;
    // The slice after this one is written when it is reached (a growing output's first
    // by its zero fill); its lines are fetched ahead while this one is decoded, so that
    // the writes need not wait on memory. Only addresses inside the allocation are named.
    const uintptr_t fetch_last = uintptr_t(obase) + std::max<size_t>(s.reach, 64) - 64;
    const uint8_t* in = s.in;
    const uint8_t* const in_end = s.in_end;
    uint64_t bb = s.bitbuf;
    // Bits held: only the low 8 bits count, so that whole entries can be subtracted.
    uint32_t bl = s.bitsleft;
    Step result = Step::more;
    constexpr unsigned root = literal_length_root_bits;
    constexpr uint32_t root_mask = (1u << root) - 1;
    constexpr uint32_t dist_mask = (1u << distance_root_bits) - 1;

    if (in_end - in < fast_in_room || size_t(oend - op) < fast_out_room) return result;
    // Last positions at which a pass may start (both within the buffers, checked above).
    const uint8_t* const in_last = in_end - fast_in_room;
    uint8_t* const op_last = oend - fast_out_room;
    auto has_room = [&] { return in <= in_last && op <= op_last; };
    auto top_up = [&] {
        // The count is below 64, so bits 6 and 7 of bl are clear: & 63 is the count.
        bb |= load_le64(in) << (bl & 63);
        in += 7 - ((bl >> 3) & 7);
        bl |= 56;
    };
    auto take = [&](uint32_t entry) {
        bb >>= entry & 63;  // the consume count, below 64
        bl -= entry;
    };

    // At the top of each pass the buffer holds at least 56 bits and e is the entry for
    // its next code: the next pass's lookup is made before a match is copied, so that
    // the two overlap. A refill keeps the low bits, so an entry stays valid across it.
    top_up();
    uint32_t e = lt.entry[bb & root_mask];
    // Each pass refills at most twice and so reads at most 15 bytes ahead.
    while (has_room()) {
        if (is_literal(e)) {
            // Up to three literal entries on 56 bits: root entries (single literals or
            // pairs) take at most 11 bits each, so after three the root's bits for the
            // next lookup are still held.
            op = put_literals(op, e);
            take(e);
            e = lt.entry[bb & root_mask];
            if (is_literal(e)) {
                op = put_literals(op, e);
                take(e);
                e = lt.entry[bb & root_mask];
                if (is_literal(e)) {
                    op = put_literals(op, e);
                    take(e);
                    e = lt.entry[bb & root_mask];
                    top_up();
                    continue;
                }
            }
            // Room for a length's and a distance's codes and extra bits (48 at most).
            top_up();
        }
        // A length: in the root, with its extra bits resolved; else (a subtable's code,
        // or code and extra bits wider than the root) its extra bits are added here.
        size_t len;
        if (!is_special(e)) [[likely]] {
            len = entry_value(e);
        } else {
            if (e & flag_subtable) {  // special, so a subtable
                e = lt.entry[entry_value(e) + (uint32_t(bb >> root) & ((1u << entry_field(e)) - 1))];
                if (is_literal(e)) {
                    *op++ = uint8_t(entry_value(e));
                    take(e);
                    // At most 15 bits taken since the refill: the root's bits are held.
                    e = lt.entry[bb & root_mask];
                    top_up();
                    continue;
                }
            }
            if (is_end_of_block(e)) {
                take(e);
                result = Step::end_of_block;
                break;
            }
            if (is_invalid(e)) {
                result = Step::fail;
                break;
            }
            len = entry_number_fast(e, bb);
        }
        take(e);
        uint32_t d = dt.entry[bb & dist_mask];
        if (is_special(d)) [[unlikely]] {
            if (d & flag_subtable) {  // special, so a subtable
                d = dt.entry[entry_value(d) +
                             (uint32_t(bb >> distance_root_bits) & ((1u << entry_field(d)) - 1))];
            }
            if (is_special(d)) {
                result = Step::fail;
                break;
            }
        }
        const size_t dist = entry_number_fast(d, bb);
        take(d);
        if (dist > size_t(op - obase)) [[unlikely]] {
            result = Step::fail;
            break;
        }
        // The next lookup needs only the root's bits: when they are held, it goes ahead
        // of the refill instead of waiting for it.
        if (uint8_t(bl) >= root) [[likely]] {
            e = lt.entry[bb & root_mask];
            top_up();
        } else {
            top_up();
            e = lt.entry[bb & root_mask];
        }
        copy_match(op, dist, len);
        __builtin_prefetch(reinterpret_cast<const void*>(
                               std::min(uintptr_t(op) + output_slice, fetch_last)), 1, 2);
        op += len;
    }

    s.in = in;
    s.bitbuf = bb;
    s.bitsleft = bl & 0xFF;
    s.produced = size_t(op - obase);
    return result;
}

// One symbol (and its match) with every check made explicitly.
Step careful_step(InflateState& s, const HuffmanTable& lt, const HuffmanTable& dt) {
    size_t room = s.room - s.produced;
    if (room < fast_out_room && s.limit - s.produced > room) {
        grow_output(s, std::min(fast_out_room, s.limit - s.produced));
    }

    refill(s);
    const uint32_t e = lookup_root<literal_length_root_bits>(lt, s.bitbuf);
    if (is_invalid(e)) return Step::fail;
    const uint64_t bits = s.bitbuf;
    // Of a pair only the first literal: the input's end and the output limit then fall
    // between the two exactly as they would between single literals.
    consume(s, is_pair(e) ? entry_field(e) : entry_consume(e));
    if (exhausted(s)) return Step::fail;
    if (is_end_of_block(e)) return Step::end_of_block;
    if (is_literal(e)) {
        if (s.produced == s.limit) return Step::fail;
        grow_output(s, 1);
        s.out[s.produced++] = uint8_t(entry_value(e));
        return Step::more;
    }

    const size_t len = entry_number(e, bits);
    refill(s);
    const uint32_t d = lookup_root<distance_root_bits>(dt, s.bitbuf);
    if (!is_plain(d)) return Step::fail;
    const size_t dist = entry_number(d, s.bitbuf);
    consume(s, entry_consume(d));
    if (dist > s.produced) return Step::fail;
    if (len > s.limit - s.produced) return Step::fail;
    grow_output(s, len);
    uint8_t* op = s.out + s.produced;
    // Byte by byte: the source may overlap what this copy writes (dist < len repeats).
    const uint8_t* src = op - dist;
    for (size_t i = 0; i < len; ++i) op[i] = src[i];
    s.produced += len;
    return Step::more;
}

}  // namespace

void inflate_detail::grow_output(InflateState& s, size_t need) {
    if (s.room - s.produced >= need) return;
    // The bytes made so far are summed now, while the last slice is still in cache.
    s.adler = adler32_update(s.adler, s.out + s.summed, s.produced - s.summed);
    s.summed = s.produced;
    if (!s.vec) {
        // A fixed output already exists: only the window moves on.
        s.room = std::min(std::max(s.produced + need, s.room + output_slice), s.limit);
        return;
    }
    std::vector<uint8_t>& v = *s.vec;
    const size_t used = s.room;
    size_t want;
    if (s.produced + need <= s.reach) {
        want = std::min(std::max(s.produced + need, used + output_slice), s.reach);
    } else {
        want = std::max({s.produced + need, used * 2, size_t(4096)});
    }
    v.resize(s.base + std::min(want, s.limit));
    track_vector(s);
}

void inflate_detail::track_vector(InflateState& s) {
    std::vector<uint8_t>& v = *s.vec;
    s.out = v.data() + s.base;
    s.room = v.size() - s.base;
    s.reach = v.capacity() - s.base;
}

namespace {

[[gnu::always_inline]] inline bool decode_block(InflateState& s, const HuffmanTable& lt,
                                               const HuffmanTable& dt) {
    for (;;) {
        Step r = fast_loop(s, lt, dt);
        if (r == Step::more) r = careful_step(s, lt, dt);
        if (r == Step::end_of_block) return true;
        if (r == Step::fail) return false;
    }
}

bool decode_block_plain(InflateState& s, const HuffmanTable& lt, const HuffmanTable& dt) {
    return decode_block(s, lt, dt);
}

#if defined(__x86_64__)
// The variable shifts and masks of the fast loop take fewer instructions with BMI2.
__attribute__((target("bmi2"))) bool decode_block_bmi2(InflateState& s, const HuffmanTable& lt,
                                                       const HuffmanTable& dt) {
    return decode_block(s, lt, dt);
}

// Asked once, on first use (a static initialiser could run before the processor's
// features are known).
bool have_bmi2() {
#if defined(TNRX_INFLATE_BASELINE_ONLY)
    return false;  // a test build of the code every x86-64 runs
#else
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("bmi2"));
    return yes;
#endif
}
#endif

}  // namespace

bool inflate_huffman_block(InflateState& s, const HuffmanTable& literal_length,
                           const HuffmanTable& distance) {
    if (literal_length.kind != HuffmanKind::literal_length ||
        distance.kind != HuffmanKind::distance) {
        return false;
    }
#if defined(__x86_64__)
    if (have_bmi2()) return decode_block_bmi2(s, literal_length, distance);
#endif
    return decode_block_plain(s, literal_length, distance);
}
