// Hand-built zlib streams: every refusal of the decoder and the edge cases it accepts
// (empty stored blocks, long overlapping matches, distances to this call's first byte,
// incomplete codes, trailing bytes), and the output limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "runtime/loader/inflate.h"
#include "tests/runtime/loader/inflate_stream_builder.h"

using namespace tnrx;

using namespace inflate_test;

namespace {

const Canonical& lit() { return fixed_code(); }
const Canonical& dist() { return fixed_distance_code(); }

void fixed_header(BitWriter& w, bool final_block) { w.bits(final_block, 1).bits(1, 2); }

void fixed_literals(BitWriter& w, const std::string& text) {
    for (unsigned char c : text) lit().put(w, c);
}

// A fixed block holding text then the end of block, framed with the checksum of content.
std::vector<uint8_t> fixed_stream(const std::string& text) {
    BitWriter w;
    fixed_header(w, true);
    fixed_literals(w, text);
    lit().put(w, 256);
    return zlib_wrap(w.bytes(), bytes_of(text));
}

struct ClSymbol {
    unsigned symbol;
    unsigned extra;  // value of the repeat's extra bits
};

// A dynamic block header with an explicit code-length symbol sequence, coded with the
// flat five-bit code-length code.
void dynamic_header_raw(BitWriter& w, unsigned hlit, unsigned hdist, const std::vector<ClSymbol>& sequence) {
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl = flat_code_length_code();
    w.bits(hlit, 5).bits(hdist, 5).bits(15, 4);
    for (unsigned i = 0; i < 19; ++i) w.bits(cl[order[i]], 3);
    Canonical code(cl);
    for (const ClSymbol& s : sequence) {
        code.put(w, s.symbol);
        if (s.symbol == 16) w.bits(s.extra, 2);
        if (s.symbol == 17) w.bits(s.extra, 3);
        if (s.symbol == 18) w.bits(s.extra, 7);
    }
}

// Zeros written with repeat codes 18 and 17 (and plain zeros for a remainder below 3).
void zeros(std::vector<ClSymbol>& seq, unsigned n) {
    while (n >= 11) {
        unsigned k = std::min(n, 138u);
        seq.push_back({18, k - 11});
        n -= k;
    }
    if (n >= 3) {
        seq.push_back({17, n - 3});
        n = 0;
    }
    while (n-- > 0) seq.push_back({0, 0});
}

// Lengths 'a' = 2, end of block = 2, then (for hlit 1, hdist 1) a repeat of 2 over symbol
// 257 and both distance lengths: the repeat runs on from one list into the other.
std::vector<ClSymbol> running_repeat(unsigned repeat_extra) {
    std::vector<ClSymbol> seq;
    zeros(seq, 97);
    seq.push_back({2, 0});
    zeros(seq, 256 - 98);
    seq.push_back({2, 0});
    seq.push_back({16, repeat_extra});
    return seq;
}

// A dynamic block with nlit literal/length and ndist distance lengths ('a', 'b', end of
// block and length 3 coded, distance 1 coded), holding "aab".
std::vector<uint8_t> wide_dynamic_stream(unsigned nlit, unsigned ndist) {
    std::vector<uint8_t> ll(nlit, 0), dl(ndist, 0);
    ll['a'] = ll['b'] = ll[256] = ll[257] = 2;
    dl[0] = 1;
    BitWriter w;
    w.bits(1, 1).bits(2, 2);
    std::vector<uint8_t> cl(19, 0);
    for (unsigned i = 0; i < 16; ++i) cl[i] = 4;
    put_dynamic_header(w, ll, dl, cl);
    Canonical l(ll), d(dl);
    l.put(w, 'a');
    l.put(w, 'a');
    l.put(w, 'b');
    l.put(w, 256);
    return zlib_wrap(w.bytes(), bytes_of("aab"));
}

struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> stream;
    bool accepted;
    std::string output;  // appended bytes when accepted
};

std::vector<uint8_t> stored(const std::vector<uint8_t>& payload, uint16_t len, uint16_t nlen) {
    BitWriter w;
    w.bits(1, 1).bits(0, 2).align();
    w.byte(uint8_t(len)).byte(uint8_t(len >> 8)).byte(uint8_t(nlen)).byte(uint8_t(nlen >> 8));
    w.raw(payload);
    return zlib_wrap(w.bytes(), payload);
}

// Decodes into a fixed buffer of capacity bytes followed by guard bytes: the verdict, and
// the bytes written (partial ones on a refusal), must be the growing form's, and nothing
// may be written past the capacity.
void expect_fixed_form_agrees(const std::vector<uint8_t>& s, size_t capacity, bool ok,
                              const std::vector<uint8_t>& out) {
    constexpr uint8_t guard = 0xA5;
    std::vector<uint8_t> buffer(capacity + 64, guard);
    size_t produced = SIZE_MAX;
    EXPECT_EQ(zlib_inflate_into(s.data(), s.size(), buffer.data(), capacity, &produced), ok);
    ASSERT_LE(produced, capacity);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + long(produced)), out);
    EXPECT_EQ(std::count(buffer.begin() + long(capacity), buffer.end(), guard), 64);
}

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s = c.stream();
        std::vector<uint8_t> out;
        bool ok = zlib_inflate(s.data(), s.size(), out);
        EXPECT_EQ(ok, c.accepted);
        if (ok && c.accepted) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.output);
        }
        // Exactly room for an accepted stream's output; ample room for a refused one's.
        expect_fixed_form_agrees(s, ok ? out.size() : out.size() + 4096, ok, out);
    }
}

TEST(InflateStream, HeaderAndFraming) {
    run_cases({
        {"smallest stream: a fixed block with only the end of block, 8 bytes",
         [] {
             auto s = fixed_stream("");
             EXPECT_EQ(s.size(), 8u);
             EXPECT_EQ(s, (std::vector<uint8_t>{0x78, 0x9C, 0x03, 0x00, 0, 0, 0, 1}));
             return s;
         },
         true, ""},
        {"five bytes are refused at once",
         [] {
             return std::vector<uint8_t>{0x78, 0x9C, 0x03, 0x00, 0x00};
         },
         false, ""},
        {"method other than 8",
         [] {
             auto s = fixed_stream("x");
             s[0] = 0x77;  // method 7; 0x779C... fix the check so only the method is wrong
             s[1] = uint8_t(31 - (0x7700 % 31));
             return s;
         },
         false, ""},
        {"header check not divisible by 31",
         [] {
             auto s = fixed_stream("x");
             s[1] = 0x9D;
             return s;
         },
         false, ""},
        {"preset dictionary refused even with its identifier present",
         [] {
             auto s = fixed_stream("x");
             s[1] = 0xBB;  // 0x78BB = 31 * 997, FDICT set
             s.insert(s.begin() + 2, {0, 0, 0, 1});
             return s;
         },
         false, ""},
        {"preset dictionary bit on an otherwise valid stream",
         [] {
             auto s = fixed_stream("x");
             s[1] = 0xBB;
             return s;
         },
         false, ""},
        {"other window sizes play no part",
         [] {
             auto s = fixed_stream("x");
             s[0] = 0x08;  // 256-byte window
             s[1] = uint8_t(31 - (0x0800 % 31));
             return s;
         },
         true, "x"},
        {"checksum bytes missing entirely",
         [] {
             auto s = fixed_stream("abc");
             s.resize(s.size() - 4);
             return s;
         },
         false, ""},
        {"checksum cut to two bytes",
         [] {
             auto s = fixed_stream("abc");
             s.resize(s.size() - 2);
             return s;
         },
         false, ""},
        {"wrong checksum",
         [] {
             auto s = fixed_stream("abc");
             s.back() ^= 1;
             return s;
         },
         false, ""},
        {"bytes after the checksum are ignored",
         [] {
             auto s = fixed_stream("abc");
             s.insert(s.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
             return s;
         },
         true, "abc"},
        {"block type 3",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(3, 2).bits(0, 16);
             return zlib_wrap(w.bytes(), {});
         },
         false, ""},
        {"non-final block followed by nothing reads past the end",
         [] {
             BitWriter w;
             fixed_header(w, false);
             fixed_literals(w, "ab");
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("ab"));
         },
         false, ""},
    });
}

TEST(InflateStream, StoredBlocks) {
    run_cases({
        {"LEN 0 is valid and appends nothing",
         [] {
             BitWriter w;
             w.bits(0, 1).bits(0, 2).align().raw({0x00, 0x00, 0xFF, 0xFF});
             fixed_header(w, true);
             fixed_literals(w, "z");
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("z"));
         },
         true, "z"},
        {"stored bytes after literals start at the next whole byte",
         [] {
             BitWriter w;
             fixed_header(w, false);
             fixed_literals(w, "ab");
             lit().put(w, 256);
             w.bits(1, 1).bits(0, 2).align().raw({3, 0, 0xFC, 0xFF}).raw(bytes_of("cde"));
             return zlib_wrap(w.bytes(), bytes_of("abcde"));
         },
         true, "abcde"},
        {"LEN and NLEN not complements",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(0, 2).align().raw({3, 0, 0xFC, 0xFE}).raw(bytes_of("cde"));
             return zlib_wrap(w.bytes(), bytes_of("cde"));
         },
         false, ""},
        {"fewer than LEN bytes remain",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(0, 2).align().raw({200, 0, 55, 0xFF}).raw(bytes_of("cde"));
             return zlib_wrap(w.bytes(), bytes_of("cde"));
         },
         false, ""},
        {"fewer than four length bytes remain",
         [] { return std::vector<uint8_t>{0x78, 0x9C, 0x01, 0x00, 0x00, 0xFF}; }, false, ""},
    });
}

TEST(InflateStream, FixedBlocks) {
    run_cases({
        {"a 258-byte match at distance 1 repeats one byte 258 times",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "q");
             put_match(w, lit(), dist(), 258, 1);
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of(std::string(259, 'q')));
         },
         true, std::string(259, 'q')},
        {"overlapping match with a short period",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "abc");
             put_match(w, lit(), dist(), 20, 3);
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("abcabcabcabcabcabcabcab"));
         },
         true, "abcabcabcabcabcabcabcab"},
        {"literal/length symbol 286 fails",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "ab");
             lit().put(w, 286);
             w.bits(0, 5);
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("ab"));
         },
         false, ""},
        {"literal/length symbol 287 fails",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "ab");
             lit().put(w, 287);
             w.bits(0, 5);
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("ab"));
         },
         false, ""},
        {"distance symbol 30 has no fixed code",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "ab");
             lit().put(w, 257);
             w.code(30, 5);
             lit().put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("ab"));
         },
         false, ""},
        {"block cut inside: reading past the end",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "abcdefgh");
             lit().put(w, 256);
             std::vector<uint8_t> s{0x78, 0x9C};
             s.insert(s.end(), w.bytes().begin(), w.bytes().begin() + 4);
             s.insert(s.end(), 0);  // six bytes, so the length test passes
             return s;
         },
         false, ""},
        {"last block ends exactly at the end, no checksum",
         [] {
             BitWriter w;
             fixed_header(w, true);
             fixed_literals(w, "abcdefgh");
             lit().put(w, 256);
             std::vector<uint8_t> s{0x78, 0x9C};
             s.insert(s.end(), w.bytes().begin(), w.bytes().end());
             return s;
         },
         false, ""},
    });
}

TEST(InflateStream, DynamicBlocks) {
    run_cases({
        {"a repeat runs on from the literal/length lengths into the distance lengths",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             dynamic_header_raw(w, 1, 1, running_repeat(0));
             std::vector<uint8_t> ll(258, 0);
             ll['a'] = 2;
             ll[256] = 2;
             ll[257] = 2;
             Canonical l(ll), d(std::vector<uint8_t>{2, 2});
             l.put(w, 'a');
             l.put(w, 257);  // length 3
             d.put(w, 0);    // distance 1
             l.put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("aaaa"));
         },
         true, "aaaa"},
        {"a repeat past the total",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             dynamic_header_raw(w, 1, 1, running_repeat(1));
             w.bits(0, 32);
             return zlib_wrap(w.bytes(), {});
         },
         false, ""},
        {"repeat code 16 with no length before it",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             dynamic_header_raw(w, 0, 0, {{16, 0}});
             w.bits(0, 32);
             return zlib_wrap(w.bytes(), {});
         },
         false, ""},
        {"HLIT 30, in an otherwise valid block", [] { return wide_dynamic_stream(287, 30); }, false, ""},
        {"HDIST 30, in an otherwise valid block", [] { return wide_dynamic_stream(286, 31); }, false, ""},
        {"HLIT 29 and HDIST 29, the widest allowed", [] { return wide_dynamic_stream(286, 30); }, true,
         "aab"},
        {"no code for the end-of-block symbol",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             std::vector<ClSymbol> seq;
             zeros(seq, 97);
             seq.push_back({1, 0});
             zeros(seq, 257 - 98);
             seq.push_back({1, 0});  // the one distance length
             dynamic_header_raw(w, 0, 0, seq);
             w.bits(0, 32);
             return zlib_wrap(w.bytes(), {});
         },
         false, ""},
        {"over-subscribed literal/length lengths",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             std::vector<ClSymbol> seq;
             zeros(seq, 97);
             seq.push_back({1, 0});
             seq.push_back({1, 0});
             seq.push_back({1, 0});
             zeros(seq, 256 - 100);
             seq.push_back({1, 0});
             seq.push_back({1, 0});
             dynamic_header_raw(w, 0, 0, seq);
             w.bits(0, 32);
             return zlib_wrap(w.bytes(), {});
         },
         false, ""},
        {"over-subscribed code-length code",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
             for (int i = 0; i < 19; ++i) w.bits(1, 3);
             w.bits(0, 64);
             return zlib_wrap(w.bytes(), {});
         },
         false, ""},
        {"an incomplete code is fine while its unused patterns stay unused",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             std::vector<ClSymbol> seq;
             zeros(seq, 97);
             seq.push_back({1, 0});
             zeros(seq, 256 - 98);
             seq.push_back({2, 0});
             seq.push_back({1, 0});
             dynamic_header_raw(w, 0, 0, seq);
             w.code(0, 1).code(0, 1).code(0b10, 2);  // "aa", end of block
             return zlib_wrap(w.bytes(), bytes_of("aa"));
         },
         true, "aa"},
        {"a 15-bit pattern that matches no code",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             std::vector<ClSymbol> seq;
             zeros(seq, 97);
             seq.push_back({1, 0});
             zeros(seq, 256 - 98);
             seq.push_back({2, 0});
             seq.push_back({1, 0});
             dynamic_header_raw(w, 0, 0, seq);
             w.code(0, 1).code(0b11, 2).bits(0, 13).code(0b10, 2);
             return zlib_wrap(w.bytes(), bytes_of("a"));
         },
         false, ""},
        {"all distance lengths zero: literals decode, the first match fails",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             std::vector<ClSymbol> seq;
             zeros(seq, 97);
             seq.push_back({2, 0});
             zeros(seq, 256 - 98);
             seq.push_back({2, 0});
             seq.push_back({2, 0});
             seq.push_back({0, 0});
             dynamic_header_raw(w, 1, 0, seq);
             Canonical l([] {
                 std::vector<uint8_t> ll(258, 0);
                 ll['a'] = ll[256] = ll[257] = 2;
                 return ll;
             }());
             l.put(w, 'a');
             l.put(w, 'a');
             l.put(w, 257);
             w.bits(0, 15);
             l.put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("aa"));
         },
         false, ""},
        {"the same block without the match decodes",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2);
             std::vector<ClSymbol> seq;
             zeros(seq, 97);
             seq.push_back({2, 0});
             zeros(seq, 256 - 98);
             seq.push_back({2, 0});
             seq.push_back({2, 0});
             seq.push_back({0, 0});
             dynamic_header_raw(w, 1, 0, seq);
             Canonical l([] {
                 std::vector<uint8_t> ll(258, 0);
                 ll['a'] = ll[256] = ll[257] = 2;
                 return ll;
             }());
             l.put(w, 'a');
             l.put(w, 'a');
             l.put(w, 256);
             return zlib_wrap(w.bytes(), bytes_of("aa"));
         },
         true, "aa"},
        {"header cut short",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4).bits(5, 3);
             std::vector<uint8_t> s{0x78, 0x9C};
             s.insert(s.end(), w.bytes().begin(), w.bytes().end());
             s.resize(6, 0);
             return s;
         },
         false, ""},
    });
}

// Back-references and the checksum cover only this call's bytes, whatever the vector held.
// Back-references count only this call's output: a distance one byte further than the
// first appended byte is refused even though the vector holds bytes there (the checksum
// is made to match what reading them would give). Short streams run the careful path,
// long ones the fast loop.
// Around the farthest distance too: the fast loop checks distances only until this call
// has written that many bytes.
TEST(InflateStream, DistancesCountFromThisCallsOutput) {
    for (size_t literals : {size_t(3), size_t(400), size_t(32767), size_t(32768)}) {
        SCOPED_TRACE(literals);
        std::string text;
        for (size_t i = 0; i < literals; ++i) text += char('a' + i % 26);
        auto stream = [&](unsigned distance, const std::string& content) {
            BitWriter w;
            fixed_header(w, true);
            fixed_literals(w, text);
            put_match(w, lit(), dist(), 3, distance);
            fixed_literals(w, text);
            lit().put(w, 256);
            return zlib_wrap(w.bytes(), bytes_of(content));
        };
        const unsigned first = unsigned(literals);
        std::string exact = text + text.substr(0, 3) + text;
        std::vector<uint8_t> s = stream(first, exact);
        std::vector<uint8_t> out = bytes_of("XYZ");
        ASSERT_TRUE(zlib_inflate(s.data(), s.size(), out));
        EXPECT_EQ(std::string(out.begin(), out.end()), "XYZ" + exact);
        expect_fixed_form_agrees(s, exact.size(), true, bytes_of(exact));

        if (first + 1 > 32768) continue;  // no such distance
        std::string reaching_back = text + "Z" + text.substr(0, 2) + text;
        s = stream(first + 1, reaching_back);
        out = bytes_of("XYZ");
        EXPECT_FALSE(zlib_inflate(s.data(), s.size(), out));
        EXPECT_EQ(std::string(out.begin(), out.end()), "XYZ" + text);
        expect_fixed_form_agrees(s, reaching_back.size(), false, bytes_of(text));
    }
}

// The farthest distance: the fast loop checks distances only until this call has written
// that many bytes. A stored block first moves where the fixed form's room ends, so that
// the fast loop, not the careful step, meets the match.
TEST(InflateStream, FarthestDistanceCountsFromThisCallsStart) {
    struct Row {
        size_t before;  // bytes written before the match
        unsigned distance;
        bool ok;
    };
    // Three lead sizes, so that the match falls at each place among the fast loop's runs of
    // three literals.
    for (size_t lead_size : {1000, 1001, 1002}) {
        for (const Row& row : {Row{32767, 32767, true}, Row{32767, 32768, false}, Row{32768, 32768, true}}) {
            SCOPED_TRACE(testing::Message()
                         << lead_size << " stored, " << row.before << " bytes, distance " << row.distance);
            std::vector<uint8_t> lead(lead_size);
            for (size_t i = 0; i < lead.size(); ++i) lead[i] = uint8_t(i * 13 + 5);
            BitWriter w;
            w.bits(0, 1).bits(0, 2).align();
            w.byte(uint8_t(lead.size())).byte(uint8_t(lead.size() >> 8));
            w.byte(uint8_t(~lead.size())).byte(uint8_t(~lead.size() >> 8));
            w.raw(lead);
            fixed_header(w, true);
            std::vector<uint8_t> expected = lead;
            while (expected.size() < row.before) {
                const uint8_t c = uint8_t('a' + expected.size() % 26);
                lit().put(w, c);
                expected.push_back(c);
            }
            const size_t written = expected.size();
            put_match(w, lit(), dist(), 3, row.distance);
            for (int i = 0; row.ok && i < 3; ++i)
                expected.push_back(expected[expected.size() - row.distance]);
            for (int i = 0; i < 2000; ++i) {
                lit().put(w, 'q');
                expected.push_back('q');
            }
            lit().put(w, 256);
            if (!row.ok) expected.resize(written);
            const std::vector<uint8_t> s = zlib_wrap(w.bytes(), expected);
            std::vector<uint8_t> out = bytes_of("XYZ");
            EXPECT_EQ(zlib_inflate(s.data(), s.size(), out), row.ok);
            EXPECT_TRUE(std::equal(out.begin() + 3, out.end(), expected.begin(), expected.end()));
            expect_fixed_form_agrees(s, written + 2003, row.ok, expected);
        }
    }
}

// Matches of every short distance and of lengths around the copies' word sizes, among
// literals, both while distances are checked and past the farthest distance; each must
// repeat the bytes it has just written as a byte-by-byte copy does.
TEST(InflateStream, MatchesAtShortDistancesCopyAsBytes) {
    const unsigned lengths[] = {3, 4, 7, 8, 9, 15, 16, 17, 23, 24, 25, 39, 40, 41, 42, 56, 57, 100, 257, 258};
    BitWriter w;
    fixed_header(w, true);
    std::vector<uint8_t> expected;
    auto literal = [&](uint8_t c) {
        lit().put(w, c);
        expected.push_back(c);
    };
    auto match = [&](unsigned length, unsigned distance) {
        put_match(w, lit(), dist(), length, distance);
        for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    };
    for (int half = 0; half < 2; ++half) {
        for (unsigned distance = 1; distance <= 40; ++distance) {
            for (unsigned length : lengths) {
                for (unsigned i = 0; i < 41; ++i) literal(uint8_t(expected.size() * 7 + i / 3));
                match(length, distance);
                literal('x');
            }
        }
        // Past the farthest distance before the second half.
        while (expected.size() < 40000) match(258, 1 + expected.size() % 200);
    }
    ASSERT_GT(expected.size(), 80000u);
    lit().put(w, 256);
    const std::vector<uint8_t> s = zlib_wrap(w.bytes(), expected);
    std::vector<uint8_t> out;
    ASSERT_TRUE(zlib_inflate(s.data(), s.size(), out));
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
    expect_fixed_form_agrees(s, expected.size(), true, expected);
}

TEST(InflateStream, OutputLimitRefusesAsSoonAsPassed) {
    std::vector<uint8_t> s = fixed_stream("limit");
    std::vector<uint8_t> out;
    EXPECT_TRUE(zlib_inflate(s.data(), s.size(), out, 5));
    out.clear();
    EXPECT_FALSE(zlib_inflate(s.data(), s.size(), out, 4));
    EXPECT_LE(out.size(), 4u);

    // A stream of 30000 matches (7.7 MB) with a 1000-byte limit stops at once.
    BitWriter w;
    fixed_header(w, true);
    fixed_literals(w, "r");
    for (int i = 0; i < 30000; ++i) put_match(w, lit(), dist(), 258, 1);
    lit().put(w, 256);
    std::vector<uint8_t> big = zlib_wrap(w.bytes(), bytes_of(std::string(1 + 30000 * 258, 'r')));
    out.clear();
    out.shrink_to_fit();
    EXPECT_FALSE(zlib_inflate(big.data(), big.size(), out, 1000));
    EXPECT_LE(out.size(), 1000u);
    EXPECT_LT(out.capacity(), 100000u);
    out.clear();
    ASSERT_TRUE(zlib_inflate(big.data(), big.size(), out, 1 + 30000 * 258));
    EXPECT_EQ(out.size(), 1u + 30000 * 258);
    // A fixed buffer one byte short stops where the limit does; an exact one is filled.
    std::vector<uint8_t> short_one;
    EXPECT_FALSE(zlib_inflate(big.data(), big.size(), short_one, 30000 * 258));
    expect_fixed_form_agrees(big, 30000 * 258, false, short_one);
    expect_fixed_form_agrees(big, 1 + 30000 * 258, true, out);

    // A match that would pass the limit (zeros, so that bytes past the limit cannot be
    // told apart by the checksum).
    BitWriter m;
    fixed_header(m, true);
    lit().put(m, 0);
    put_match(m, lit(), dist(), 258, 1);
    lit().put(m, 256);
    std::vector<uint8_t> one_match = zlib_wrap(m.bytes(), std::vector<uint8_t>(259, 0));
    out.clear();
    EXPECT_FALSE(zlib_inflate(one_match.data(), one_match.size(), out, 258));
    EXPECT_LE(out.size(), 258u);
    out.clear();
    EXPECT_TRUE(zlib_inflate(one_match.data(), one_match.size(), out, 259));

    // Stored blocks are held to the limit too.
    std::vector<uint8_t> st = stored(bytes_of(std::string("store\0", 6)), 6, 0xFFF9);
    out.clear();
    EXPECT_FALSE(zlib_inflate(st.data(), st.size(), out, 5));
    out.clear();
    EXPECT_TRUE(zlib_inflate(st.data(), st.size(), out, 6));

    // A stored block longer than the fixed form's first window of room, after literals.
    std::vector<uint8_t> payload(60000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + i / 251);
    BitWriter sw;
    fixed_header(sw, false);
    fixed_literals(sw, "ab");
    lit().put(sw, 256);
    sw.bits(1, 1).bits(0, 2).align();
    sw.byte(uint8_t(60000 & 0xFF)).byte(uint8_t(60000 >> 8));
    sw.byte(uint8_t(~60000 & 0xFF)).byte(uint8_t((~60000 >> 8) & 0xFF));
    sw.raw(payload);
    std::vector<uint8_t> whole = bytes_of("ab");
    whole.insert(whole.end(), payload.begin(), payload.end());
    const std::vector<uint8_t> long_stored = zlib_wrap(sw.bytes(), whole);
    out.clear();
    ASSERT_TRUE(zlib_inflate(long_stored.data(), long_stored.size(), out));
    EXPECT_EQ(out, whole);
    expect_fixed_form_agrees(long_stored, whole.size(), true, whole);
    expect_fixed_form_agrees(long_stored, whole.size() - 1, false, bytes_of("ab"));
}

// Literals on 2-bit codes, which the decoder takes two at a time: a limit that falls
// between the two of a pair still stops after exactly the bytes allowed, both in the
// short stream the careful step decodes and in a long one that runs the fast loop first.
TEST(InflateStream, OutputLimitBetweenTwoShortLiteralCodes) {
    std::vector<uint8_t> ll(257, 0);
    ll['a'] = ll['b'] = ll['c'] = ll[256] = 2;
    const std::vector<uint8_t> dl{1};
    for (size_t size : {size_t(8), size_t(5001)}) {
        std::string text;
        for (size_t i = 0; i < size; ++i) text.push_back(char('a' + i % 3));
        BitWriter w;
        w.bits(1, 1).bits(2, 2);
        put_dynamic_header(w, ll, dl, flat_code_length_code());
        Canonical l(ll);
        for (char c : text) l.put(w, uint8_t(c));
        l.put(w, 256);
        const std::vector<uint8_t> stream = zlib_wrap(w.bytes(), bytes_of(text));
        for (size_t limit : {size - 1, size - 2, size_t(3)}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, limit " << limit);
            std::vector<uint8_t> out;
            EXPECT_FALSE(zlib_inflate(stream.data(), stream.size(), out, limit));
            EXPECT_EQ(out, bytes_of(text.substr(0, limit)));
            expect_fixed_form_agrees(stream, limit, false, out);
        }
        std::vector<uint8_t> out;
        ASSERT_TRUE(zlib_inflate(stream.data(), stream.size(), out, size));
        EXPECT_EQ(out, bytes_of(text));
    }
}

}  // namespace
