// Canonical code tables: what build_huffman_table accepts and refuses, the fixed codes,
// and random codes up to 15 bits (long codes go through subtables) decoding every symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "runtime/loader/inflate.h"
#include "tests/runtime/loader/inflate_stream_builder.h"

using namespace tnrx;

using namespace inflate_test;

namespace {

TEST(InflateTable, CountsSymbolsAndRefusals) {
    HuffmanTable t;
    // B=1, A=2, C=3, D=3 (with symbol 4 unused): counts by length, symbols by length
    // then value.
    const uint8_t lengths[] = {2, 1, 3, 3, 0};
    ASSERT_TRUE(build_huffman_table(t, lengths, 5));
    EXPECT_EQ(t.count[0], 0);
    EXPECT_EQ(t.count[1], 1);
    EXPECT_EQ(t.count[2], 1);
    EXPECT_EQ(t.count[3], 2);
    EXPECT_EQ(t.symbol[0], 1);
    EXPECT_EQ(t.symbol[1], 0);
    EXPECT_EQ(t.symbol[2], 2);
    EXPECT_EQ(t.symbol[3], 3);

    const uint8_t oversubscribed[] = {1, 1, 1};
    EXPECT_FALSE(build_huffman_table(t, oversubscribed, 3));
    const uint8_t incomplete[] = {1, 0, 3};
    EXPECT_TRUE(build_huffman_table(t, incomplete, 3));
    const uint8_t none[] = {0, 0, 0};
    EXPECT_TRUE(build_huffman_table(t, none, 3));
    const uint8_t too_long[] = {16, 1};
    EXPECT_FALSE(build_huffman_table(t, too_long, 2));
    // 2^15 codes of length 15 fill the space exactly; one more over-subscribes.
    std::vector<uint8_t> fifteen(288, 15);
    EXPECT_TRUE(build_huffman_table(t, fifteen.data(), 288, HuffmanKind::literal_length));
    std::vector<uint8_t> full(288, 0);
    full[0] = 1;
    full[1] = 2;
    full[2] = 3;
    full[3] = 4;
    full[4] = 4;
    EXPECT_TRUE(build_huffman_table(t, full.data(), 5, HuffmanKind::literal_length));
    full[5] = 4;
    EXPECT_FALSE(build_huffman_table(t, full.data(), 6, HuffmanKind::literal_length));
    EXPECT_FALSE(build_huffman_table(t, full.data(), 289, HuffmanKind::literal_length));
}

TEST(InflateTable, FixedCodes) {
    HuffmanTable l, d;
    build_fixed_huffman(l, d);
    EXPECT_EQ(l.count[7], 24);
    EXPECT_EQ(l.count[8], 152);
    EXPECT_EQ(l.count[9], 112);
    EXPECT_EQ(d.count[5], 30);
    EXPECT_EQ(l.symbol[0], 256);  // the 7-bit codes come first
    EXPECT_EQ(l.symbol[24], 0);
}

// Random codes (complete and incomplete, lengths up to 15) in a dynamic block: random
// literals and matches come back exactly.
TEST(InflateTable, RandomDynamicCodesDecodeEverySymbol) {
    std::mt19937 rng(1234);
    // Random Kraft-valid lengths; `first` always gets a code. Complete codes take up the
    // whole code space by shortening codes where room is left.
    auto random_lengths = [&](unsigned n, unsigned first, unsigned max_len, bool complete) {
        std::vector<uint8_t> lengths(n, 0);
        uint64_t space = uint64_t(1) << 15;  // code space left, in units of 2^-15
        std::vector<unsigned> order(n);
        for (unsigned i = 0; i < n; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::swap(*std::find(order.begin(), order.end(), first), order[0]);
        for (unsigned s : order) {
            if (s != first && rng() % 4 == 0) continue;
            unsigned len = 1 + rng() % max_len;
            while (len <= 15 && (uint64_t(1) << (15 - len)) > space) ++len;
            if (len > 15) break;
            lengths[s] = uint8_t(len);
            space -= uint64_t(1) << (15 - len);
        }
        for (unsigned s : order) {
            while (complete && lengths[s] > 1 && space >= (uint64_t(1) << (15 - lengths[s]))) {
                space -= uint64_t(1) << (15 - lengths[s]);
                --lengths[s];
            }
        }
        return lengths;
    };

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> ll = random_lengths(286, 256, round % 2 ? 15 : 11, round % 3 == 0);
        std::vector<uint8_t> dl = random_lengths(30, 0, 15, round % 5 == 0);
        std::vector<unsigned> lit_syms, len_syms, dist_syms;
        for (unsigned s = 0; s < 256; ++s)
            if (ll[s]) lit_syms.push_back(s);
        for (unsigned s = 257; s < 286; ++s)
            if (ll[s]) len_syms.push_back(s);
        for (unsigned s = 0; s < 30; ++s)
            if (dl[s]) dist_syms.push_back(s);
        ASSERT_FALSE(lit_syms.empty());

        BitWriter w;
        w.bits(1, 1).bits(2, 2);
        std::vector<uint8_t> cl(19, 0);
        for (unsigned i = 0; i < 16; ++i) cl[i] = 4;  // 16 codes of 4 bits: complete
        put_dynamic_header(w, ll, dl, cl);
        Canonical lc(ll), dc(dl);
        std::vector<uint8_t> expect;
        for (int n = 0; n < 3000; ++n) {
            if (!len_syms.empty() && !dist_syms.empty() && rng() % 3 == 0) {
                unsigned ls = len_syms[rng() % len_syms.size()];
                unsigned ds = dist_syms[rng() % dist_syms.size()];
                LengthBase l = length_code(ls);
                LengthBase d = distance_code(ds);
                unsigned length = l.base + rng() % (1u << l.extra);
                unsigned distance = d.base + rng() % (1u << d.extra);
                if (distance <= expect.size()) {
                    lc.put(w, ls);
                    w.bits(length - l.base, l.extra);
                    dc.put(w, ds);
                    w.bits(distance - d.base, d.extra);
                    for (unsigned i = 0; i < length; ++i) expect.push_back(expect[expect.size() - distance]);
                    continue;
                }
            }
            unsigned s = lit_syms[rng() % lit_syms.size()];
            lc.put(w, s);
            expect.push_back(uint8_t(s));
        }
        lc.put(w, 256);
        std::vector<uint8_t> stream = zlib_wrap(w.bytes(), expect);
        std::vector<uint8_t> out;
        ASSERT_TRUE(zlib_inflate(stream.data(), stream.size(), out));
        ASSERT_EQ(out, expect);
    }
}

}  // namespace
