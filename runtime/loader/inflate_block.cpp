// Decoding of one Huffman-coded DEFLATE block. A fast loop runs while at least 16 input
// bytes and a whole match's worth of output room remain, with branch-free refills, the
// next lookup made before a match's copy, and word copies; once the output is longer than
// any distance, distances go unchecked and the room is counted in passes. A careful step
// with exact checks handles the ends. The loop is built plain and for BMI2, chosen at run
// time.
#include <algorithm>

#include "runtime/loader/inflate_internal.h"
#include "runtime/loader/write_progress.h"

namespace tnrx {

using namespace inflate_detail;

namespace {

enum class Step { more, end_of_block, fail };

// Room the fast loop needs per pass: output for two literal pairs and a 258-byte match
// (or three pairs) plus the bytes that word copies may write past its end; input for two
// 8-byte refills. fast_pass_out is the most a pass moves the output on.
constexpr size_t fast_pass_out = 258 + 4;
constexpr size_t fast_out_room = 258 + 6 + 48;
constexpr ptrdiff_t fast_in_room = 16;

// Output slices grown at a time within the reserved capacity (see grow_output).
constexpr size_t output_slice = 32 << 10;

// For a period of p bytes (1 to 7): 1 at bits 0, 8p, 16p ... below 64, so that the low p
// bytes times it repeat them over a whole word.
constexpr uint64_t repeat_period[8] = {
    0,
    0x0101010101010101ull,
    0x0001000100010001ull,
    0x0001000001000001ull,
    0x0000000100000001ull,
    0x0000010000000001ull,
    0x0001000000000001ull,
    0x0100000000000001ull,
};

inline void copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }

// Writes a literal entry's one or two bytes (always two: a single literal's second is
// overwritten by what follows) and returns the position after them.
inline uint8_t* put_literals(uint8_t* op, uint32_t e) {
    const uint16_t bytes = uint16_t(entry_value(e));
    std::memcpy(op, &bytes, 2);
    return op + literal_count(e);
}

// Copies len bytes from dist back; may write up to 37 bytes past op + len. At a
// distance of 8 or more, 8-byte words copied in order never read bytes this copy has yet
// to write; the first five go unconditionally, which covers most matches with one
// distance test and no test of the length.
inline void copy_match(uint8_t* op, size_t dist, size_t len) {
    uint8_t* end = op + len;
    const uint8_t* src = op - dist;
    if (dist >= 8) [[likely]] {
        copy8(op, src);
        copy8(op + 8, src + 8);
        copy8(op + 16, src + 16);
        copy8(op + 24, src + 24);
        copy8(op + 32, src + 32);
        if (len > 40) [[unlikely]] {
            op += 40;
            src += 40;
            do {
                copy8(op, src);
                copy8(op + 8, src + 8);
                op += 16;
                src += 16;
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
        // A period of 2 to 7: each 8-byte word is the last period's bytes of the word
        // before, repeated (by a multiply), so no word waits on a store just made.
        const unsigned drop = 64 - 8 * unsigned(dist);
        const uint64_t repeat = repeat_period[dist];
        uint64_t v = (load_le64(src) << drop >> drop) * repeat;
        do {
            std::memcpy(op, &v, 8);
            op += 8;
            v = (v >> drop) * repeat;
        } while (op < end);
    }
}

// The low n bits of x (n below 64). BMI2 has one instruction for it, which the compiler
// does not pick by itself here; asm, because an intrinsic cannot be inlined through the
// shared loop into its BMI2 build.
template <bool Bmi2>
[[gnu::always_inline]] inline uint64_t low_bits(uint64_t x, uint32_t n) {
#if defined(__x86_64__)
    if constexpr (Bmi2) {
        uint64_t r;
        asm("bzhi %q2, %1, %0" : "=r"(r) : "r"(x), "r"(uint64_t(n)));
        return r;
    }
#endif
    return x & ((uint64_t(1) << n) - 1);
}

// The base plus the extra bits of a length or distance entry (consume count in the low
// byte, the code's bits in bits 8-13), from the buffer as it stood at the lookup.
template <bool Bmi2>
[[gnu::always_inline]] inline uint32_t entry_number_fast(uint32_t e, uint64_t bits) {
    return entry_value(e) + uint32_t(low_bits<Bmi2>(bits, e & 0xFF) >> ((e >> 8) & 63));
}

// Deflate distances reach at most this far back: once this call has written as many
// bytes, no distance needs checking.
constexpr size_t max_distance = 32768;

// Inlined into one plain and one BMI2 build of the block loop (see decode_block).
template <bool Bmi2>
[[gnu::always_inline]] inline Step fast_loop(InflateState& s, const HuffmanTable& lt,
                                             const HuffmanTable& dt) {
    uint8_t* const obase = s.out;
    uint8_t* op = obase + s.produced;
    uint8_t* const oend = obase + s.room;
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
    // Whether e is a literal is hard to predict. So both of its outcomes' next lookups are
    // made before the test: the entry after e if it is a literal, the distance entry after
    // it if it is a length. When the guess goes wrong, the right load is already on its
    // way. The empty asm keeps the compiler from sinking the loads into the branches.
    // The distance entry's index bits are valid without a refill: e takes at most 11
    // bits of the 34 or more held here.
    auto ahead = [&](uint32_t& next, uint32_t& dn) {
        const uint64_t after = bb >> (e & 63);
        next = lt.entry[after & root_mask];
        dn = dt.entry[after & dist_mask];
        asm volatile("" ::"r"(next), "r"(dn));
    };
    // One pass: up to three literal entries, or up to two and a match. It returns false
    // when the block ends or fails (result says which). With Checked, a distance is
    // tested against the bytes written so far; past max_distance none can fail that.
    auto pass = [&]<bool Checked>() __attribute__((always_inline))->bool {
        uint32_t next, dn;
        ahead(next, dn);
        if (is_literal(e)) {
            // Up to three literal entries on 56 bits: root entries (single literals or
            // pairs) take at most 11 bits each, so after three the root's bits for the
            // next lookup are still held.
            op = put_literals(op, e);
            take(e);
            e = next;
            ahead(next, dn);
            if (is_literal(e)) {
                op = put_literals(op, e);
                take(e);
                e = next;
                ahead(next, dn);
                if (is_literal(e)) {
                    op = put_literals(op, e);
                    take(e);
                    e = next;
                    top_up();
                    return true;
                }
            }
            // Room for a length's and a distance's codes and extra bits (48 at most).
            top_up();
        }
        // A length: in the root, with its extra bits resolved (and its distance entry
        // looked up ahead); else (a subtable's code, or code and extra bits wider than the
        // root) its extra bits are added here and the distance entry is looked up after.
        size_t len;
        uint32_t d;
        if (!is_special(e)) [[likely]] {
            len = entry_value(e);
            take(e);
            d = dn;
        } else {
            if (e & flag_subtable) {  // special, so a subtable
                e = lt.entry[entry_value(e) + (uint32_t(bb >> root) & ((1u << entry_field(e)) - 1))];
                if (is_literal(e)) {
                    *op++ = uint8_t(entry_value(e));
                    take(e);
                    // At most 15 bits taken since the refill: the root's bits are held.
                    e = lt.entry[bb & root_mask];
                    top_up();
                    return true;
                }
            }
            if (is_end_of_block(e)) {
                take(e);
                result = Step::end_of_block;
                return false;
            }
            if (is_invalid(e)) {
                result = Step::fail;
                return false;
            }
            len = entry_number_fast<Bmi2>(e, bb);
            take(e);
            d = dt.entry[bb & dist_mask];
        }
        if (is_special(d)) [[unlikely]] {
            if (d & flag_subtable) {  // special, so a subtable
                d = dt.entry[entry_value(d) +
                             (uint32_t(bb >> distance_root_bits) & ((1u << entry_field(d)) - 1))];
            }
            if (is_special(d)) {
                result = Step::fail;
                return false;
            }
        }
        const size_t dist = entry_number_fast<Bmi2>(d, bb);
        take(d);
        if (Checked && dist > size_t(op - obase)) [[unlikely]] {
            result = Step::fail;
            return false;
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
        op += len;
        return true;
    };

    // Each pass refills at most twice, so it reads at most fast_in_room bytes from where
    // it starts and moves on at most 14; it writes at most fast_pass_out bytes (plus the
    // copies' slack). While distances need checking, the room is tested before each pass.
    bool going = true;
    while (size_t(op - obase) < max_distance && in <= in_last && op <= op_last) {
        if (!pass.template operator()<true>()) {
            going = false;
            break;
        }
    }
    // Beyond that, a count of passes that the room left is sure to hold, so that each pass
    // tests one counter; the count is made again when it runs out.
    while (going && size_t(op - obase) >= max_distance && in <= in_last && op <= op_last) {
        const size_t passes = std::min(size_t(in_last - in) / 14, size_t(op_last - op) / fast_pass_out) + 1;
        for (size_t n = passes; n > 0; --n) {
            if (!pass.template operator()<false>()) {
                going = false;
                break;
            }
        }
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

void inflate_detail::sum_produced(InflateState& s) {
    s.adler = adler32_update(s.adler, s.out + s.summed, s.produced - s.summed);
    s.summed = s.produced;
    if (s.progress) s.progress->advance(s.produced);
}

void inflate_detail::grow_output(InflateState& s, size_t need) {
    if (s.room - s.produced >= need) return;
    // The bytes made so far are summed now, while the last slice is still in cache.
    sum_produced(s);
    if (!s.vec) {
        // A fixed output already exists: only the window moves on.
        s.room = std::min(std::max(s.produced + need, s.room + output_slice), s.limit);
        return;
    }
    std::vector<uint8_t>& v = *s.vec;
    const size_t used = s.room;
    const size_t reserved = v.capacity() - s.base;
    size_t want;
    if (s.produced + need <= reserved) {
        want = std::min(std::max(s.produced + need, used + output_slice), reserved);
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
}

namespace {

template <bool Bmi2>
[[gnu::always_inline]] inline bool decode_block(InflateState& s, const HuffmanTable& lt,
                                                const HuffmanTable& dt) {
    for (;;) {
        Step r = fast_loop<Bmi2>(s, lt, dt);
        if (r == Step::more) r = careful_step(s, lt, dt);
        if (r == Step::end_of_block) return true;
        if (r == Step::fail) return false;
    }
}

bool decode_block_plain(InflateState& s, const HuffmanTable& lt, const HuffmanTable& dt) {
    return decode_block<false>(s, lt, dt);
}

#if defined(__x86_64__)
// The variable shifts and masks of the fast loop take fewer instructions with BMI2.
__attribute__((target("bmi2"))) bool decode_block_bmi2(InflateState& s, const HuffmanTable& lt,
                                                       const HuffmanTable& dt) {
    return decode_block<true>(s, lt, dt);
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
    if (literal_length.kind != HuffmanKind::literal_length || distance.kind != HuffmanKind::distance) {
        return false;
    }
#if defined(__x86_64__)
    if (have_bmi2()) return decode_block_bmi2(s, literal_length, distance);
#endif
    return decode_block_plain(s, literal_length, distance);
}

}  // namespace tnrx
