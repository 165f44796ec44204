// Round trips against the system zlib: random, text and run-heavy buffers from 0 bytes to
// a few MiB, every level, the strategies default, filtered, Huffman-only, RLE and fixed,
// window sizes, flush points inside the stream, and the test program's own bytes decode
// to the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "runtime/loader/inflate.h"

using namespace tnrx;

namespace {

enum class Kind { random, text, runs };

std::vector<uint8_t> make_buffer(Kind kind, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> b;
    b.reserve(size);
    static const char* words[] = {"the ",    "quick ",      "section ", "of ",   "guest ",      "memory ",
                                  "loader ", "relocation ", "import ",  "\n",    "0x02000000 ", "function ",
                                  "table ",  ", ",          ". ",       "stack "};
    while (b.size() < size) {
        switch (kind) {
            case Kind::random: b.push_back(uint8_t(rng())); break;
            case Kind::text: {
                const char* w = words[rng() % 16];
                while (*w && b.size() < size) b.push_back(uint8_t(*w++));
                break;
            }
            case Kind::runs: {
                // Runs of one byte, short repeating patterns and a little noise.
                unsigned what = rng() % 3;
                size_t n = 1 + rng() % (what == 0 ? 600 : 40);
                if (what == 0) {
                    uint8_t v = uint8_t(rng() % 4);
                    for (size_t i = 0; i < n && b.size() < size; ++i) b.push_back(v);
                } else if (what == 1) {
                    unsigned period = 2 + rng() % 7;
                    uint8_t pat[8];
                    for (unsigned i = 0; i < period; ++i) pat[i] = uint8_t(rng());
                    for (size_t i = 0; i < n * period && b.size() < size; ++i) b.push_back(pat[i % period]);
                } else {
                    for (size_t i = 0; i < n && b.size() < size; ++i) b.push_back(uint8_t(rng()));
                }
                break;
            }
        }
    }
    return b;
}

// Compresses with deflate; flush_every > 0 inserts a flush of the given kind every that
// many input bytes.
std::vector<uint8_t> compress(const std::vector<uint8_t>& in, int level, int strategy, int window_bits = 15,
                              size_t flush_every = 0, int flush = Z_SYNC_FLUSH) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())) + 64 +
                             (flush_every ? 16 * (in.size() / flush_every + 1) : 0));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    size_t pos = 0;
    do {
        size_t n = flush_every ? std::min(flush_every, in.size() - pos) : in.size() - pos;
        z.next_in = const_cast<uint8_t*>(in.data() + pos);
        z.avail_in = uInt(n);
        pos += n;
        int mode = pos == in.size() ? Z_FINISH : flush;
        int r = deflate(&z, mode);
        EXPECT_TRUE(r == Z_OK || r == Z_STREAM_END);
    } while (pos < in.size());
    if (in.empty()) {
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void expect_round_trip(const std::vector<uint8_t>& data, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    out.reserve(data.size());
    ASSERT_TRUE(zlib_inflate(stream.data(), stream.size(), out));
    ASSERT_EQ(out.size(), data.size());
    ASSERT_TRUE(out == data);
    // The stated size as the limit is enough; one byte less is refused.
    out.clear();
    ASSERT_TRUE(zlib_inflate(stream.data(), stream.size(), out, data.size()));
    if (!data.empty()) {
        out.clear();
        ASSERT_FALSE(zlib_inflate(stream.data(), stream.size(), out, data.size() - 1));
    }
    // Into a fixed buffer of exactly the size, followed by guard bytes left untouched; one
    // byte less is refused without writing past it.
    std::vector<uint8_t> fixed(data.size() + 64, 0xA5);
    size_t produced = 0;
    ASSERT_TRUE(zlib_inflate_into(stream.data(), stream.size(), fixed.data(), data.size(), &produced));
    ASSERT_EQ(produced, data.size());
    ASSERT_TRUE(std::equal(data.begin(), data.end(), fixed.begin()));
    ASSERT_EQ(std::count(fixed.begin() + long(data.size()), fixed.end(), 0xA5), 64);
    if (!data.empty()) {
        std::fill(fixed.begin(), fixed.end(), 0xA5);
        ASSERT_FALSE(
            zlib_inflate_into(stream.data(), stream.size(), fixed.data(), data.size() - 1, &produced));
        ASSERT_LT(produced, data.size());
        ASSERT_EQ(std::count(fixed.begin() + long(data.size()) - 1, fixed.end(), 0xA5), 65);
    }
}

const Kind kinds[] = {Kind::random, Kind::text, Kind::runs};
const char* kind_names[] = {"random", "text", "runs"};

struct Strategy {
    int value;
    const char* name;
};
const Strategy strategies[] = {{Z_DEFAULT_STRATEGY, "default"},
                               {Z_FILTERED, "filtered"},
                               {Z_HUFFMAN_ONLY, "huffman-only"},
                               {Z_RLE, "rle"},
                               {Z_FIXED, "fixed"}};

TEST(InflateRoundTrip, EveryLevelAndStrategyOnSmallAndMediumBuffers) {
    const size_t sizes[] = {0, 1, 2, 3, 17, 258, 259, 4095, 32768, 32769, 70001, 300000};
    uint32_t seed = 1;
    for (int k = 0; k < 3; ++k) {
        for (size_t size : sizes) {
            std::vector<uint8_t> data = make_buffer(kinds[k], size, seed++);
            for (const Strategy& s : strategies) {
                for (int level = 0; level <= 9; ++level) {
                    SCOPED_TRACE(std::string(kind_names[k]) + " " + std::to_string(size) + " " + s.name +
                                 " level " + std::to_string(level));
                    expect_round_trip(data, compress(data, level, s.value));
                }
            }
        }
    }
}

TEST(InflateRoundTrip, BuffersOfSeveralMiB) {
    const size_t sizes[] = {1 << 20, (3 << 20) + 12345};
    uint32_t seed = 100;
    for (int k = 0; k < 3; ++k) {
        for (size_t size : sizes) {
            std::vector<uint8_t> data = make_buffer(kinds[k], size, seed++);
            for (const Strategy& s : strategies) {
                for (int level : {1, 6, 9}) {
                    if (s.value != Z_DEFAULT_STRATEGY && level != 6) continue;
                    SCOPED_TRACE(std::string(kind_names[k]) + " " + std::to_string(size) + " " + s.name +
                                 " level " + std::to_string(level));
                    expect_round_trip(data, compress(data, level, s.value));
                }
            }
        }
    }
}

TEST(InflateRoundTrip, FlushPointsAndWindowSizes) {
    uint32_t seed = 200;
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> data = make_buffer(kinds[k], 200000, seed++);
        for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK}) {
            for (size_t every : {size_t(1), size_t(7), size_t(1000), size_t(65536)}) {
                if (every == 1 && k != 1) continue;  // byte-by-byte flushing only on text
                std::vector<uint8_t> part(data.begin(), data.begin() + (every == 1 ? 5000 : data.size()));
                for (const Strategy& s : strategies) {
                    SCOPED_TRACE(std::string(kind_names[k]) + " flush " + std::to_string(flush) + " every " +
                                 std::to_string(every) + " " + s.name);
                    expect_round_trip(part, compress(part, 6, s.value, 15, every, flush));
                }
            }
        }
        for (int window : {9, 10, 12, 14}) {
            SCOPED_TRACE(std::string(kind_names[k]) + " window " + std::to_string(window));
            expect_round_trip(data, compress(data, 9, Z_DEFAULT_STRATEGY, window));
        }
    }
}

// Real data: this test program's own code and data, at the levels a build tool uses. The
// output is decoded three ways: into a vector reserved for it (grown slice by slice), one
// with no room reserved (grown by reallocation), and one that already holds bytes.
TEST(InflateRoundTrip, ThisProgramsOwnBytes) {
    std::vector<uint8_t> data;
    {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(data.size(), 100000u);
    if (data.size() > (4u << 20)) data.resize(4u << 20);
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::vector<uint8_t> stream = compress(data, level, Z_DEFAULT_STRATEGY);
        expect_round_trip(data, stream);

        std::vector<uint8_t> unreserved;
        ASSERT_TRUE(zlib_inflate(stream.data(), stream.size(), unreserved));
        ASSERT_TRUE(unreserved == data);

        std::vector<uint8_t> prefixed = {1, 2, 3};
        prefixed.reserve(3 + data.size());
        ASSERT_TRUE(zlib_inflate(stream.data(), stream.size(), prefixed, data.size()));
        ASSERT_EQ(prefixed.size(), 3 + data.size());
        ASSERT_TRUE(std::equal(data.begin(), data.end(), prefixed.begin() + 3));
    }
}

// Decoding appends: earlier bytes stay, and two calls on the same vector are independent.
TEST(InflateRoundTrip, AppendsToWhatTheVectorHolds) {
    std::vector<uint8_t> a = make_buffer(Kind::text, 50000, 7);
    std::vector<uint8_t> b = make_buffer(Kind::runs, 40000, 8);
    std::vector<uint8_t> sa = compress(a, 6, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> sb = compress(b, 6, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out;
    ASSERT_TRUE(zlib_inflate(sa.data(), sa.size(), out));
    ASSERT_TRUE(zlib_inflate(sb.data(), sb.size(), out, b.size()));
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_TRUE(out == both);
}

TEST(InflateRoundTrip, Adler32MatchesTheSystemZlib) {
    std::mt19937 rng(5);
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(5551), size_t(5552),
                        size_t(5553), size_t(32767), size_t(32768), size_t(32769), size_t(65535),
                        size_t(65536), size_t(65599), size_t(100000), size_t(1 << 20)}) {
        std::vector<uint8_t> d(size);
        for (auto& x : d) x = uint8_t(rng() | 0xF0);  // high bytes push the sums hardest
        uint32_t ours = adler32_update(1, d.data(), d.size());
        uint32_t theirs = uint32_t(::adler32(1, d.data(), uInt(d.size())));
        EXPECT_EQ(ours, theirs) << size;
        std::vector<uint8_t> ff(size, 0xFF);
        EXPECT_EQ(adler32_update(1, ff.data(), ff.size()), uint32_t(::adler32(1, ff.data(), uInt(ff.size()))))
            << size;
    }
}

// Damaged streams (bits flipped, bytes replaced, cut short) are refused or decoded within
// the limit, never read or written out of bounds; run under a sanitizer to see the latter.
// Both forms give the same verdict and bytes, and the fixed one writes nothing past its
// capacity. The longest stream's output passes the farthest distance, past which the fast
// loop stops checking distances.
TEST(InflateRoundTrip, DamagedStreamsAreHandledSafely) {
    std::mt19937 rng(99);
    std::vector<std::vector<uint8_t>> streams;
    std::vector<uint8_t> text = make_buffer(Kind::text, 20000, 3);
    std::vector<uint8_t> runs = make_buffer(Kind::runs, 20000, 4);
    for (const Strategy& s : strategies) streams.push_back(compress(text, 6, s.value));
    streams.push_back(compress(runs, 9, Z_DEFAULT_STRATEGY));
    streams.push_back(compress(text, 0, Z_DEFAULT_STRATEGY));
    streams.push_back(compress(make_buffer(Kind::text, 70000, 5), 6, Z_DEFAULT_STRATEGY));
    constexpr uint8_t guard = 0xA5;
    for (int round = 0; round < 30000; ++round) {
        std::vector<uint8_t> s = streams[round % streams.size()];
        switch (rng() % 3) {
            case 0:
                for (int i = 0, n = 1 + rng() % 3; i < n; ++i)
                    s[2 + rng() % (s.size() - 2)] ^= uint8_t(1 << (rng() % 8));
                break;
            case 1: s[2 + rng() % (s.size() - 2)] = uint8_t(rng()); break;
            default: s.resize(rng() % s.size()); break;
        }
        std::vector<uint8_t> out(rng() % 3);  // sometimes bytes before this call's output
        size_t before = out.size();
        size_t limit = rng() % 2 ? 20000 : SIZE_MAX;
        const bool ok = zlib_inflate(s.data(), s.size(), out, limit);
        if (ok) {
            EXPECT_LE(out.size() - before, limit);
        }
        if (round % 4 == 0) {
            const size_t capacity = std::min<size_t>(limit, 80000);
            std::vector<uint8_t> fixed(capacity + 64, guard);
            size_t produced = 0;
            const bool fixed_ok = zlib_inflate_into(s.data(), s.size(), fixed.data(), capacity, &produced);
            std::vector<uint8_t> grown;
            const bool grown_ok = zlib_inflate(s.data(), s.size(), grown, capacity);
            ASSERT_EQ(fixed_ok, grown_ok) << round;
            ASSERT_EQ(std::vector<uint8_t>(fixed.begin(), fixed.begin() + long(produced)), grown) << round;
            ASSERT_EQ(std::count(fixed.begin() + long(capacity), fixed.end(), guard), 64) << round;
        }
    }
}

}  // namespace
