// Vertex stream conversion over a guest space: the stream layout, bounds (buffer size and
// the end of guest memory), per-instance divisors, the content hash and the cache by
// signature and content (arena for stable data, streaming once it changes every frame).
#include "gfx/renderer/streams/vertex_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfx/renderer/streams/content_hash.h"
#include "gfx/renderer/streams/vertex_format.h"
#include "tests/gfx/renderer/streams_fixture.h"

using namespace tnrx::gfx;

namespace {

// Converts guest vertex data into streams of sixteen bytes per attribute and vertex, and checks
// both the bytes and where they were placed. A test describes buffers in the draw state, writes
// guest memory, converts, and then reads the stream back from the fake arena or the fake streaming
// memory. The cache and the fake placement live as long as one test, so the order of conversions
// and the frame number decide whether an entry is reused, converted again or streamed. The last
// test holds long streams to a plain element-by-element reference.
constexpr uint32_t kOne = 0x3F800000;

// Puts the arguments in the order of the fetch words: `instance` is the last parameter but lands
// in word 4, ahead of divisor, selector and endian. The default endian mode 2 undoes the
// big-endian order that put_words writes.
FetchAttrib attrib(uint32_t semantic, uint32_t slot, uint32_t offset, uint32_t format, uint32_t divisor = 0,
                   uint32_t selector = 0x00010203, uint32_t endian = 2, uint32_t instance = 0) {
    return {{semantic, slot, offset, format, instance, divisor, selector, endian}};
}

// A new fixture is built for each test, so every test starts with an empty cache, zeroed counters
// and frame 0.
class VertexStreams : public ::testing::Test {
protected:
    // Builds a new context per call around the same cache, placement and draw state, so a second
    // call in a test meets the entries left by the first. `host` asks for a stream the CPU can
    // read through out.host.
    bool convert(const std::vector<const FetchAttrib*>& attributes, uint32_t count, bool per_instance = false,
                 bool host = false) {
        VertexStreamContext ctx{cache, gpu, guest.base(), &first_vertex, state};
        return convert_vertex_streams(ctx, attributes, count, per_instance, host, out);
    }
    // The stream's bytes, wherever they were placed.
    const std::vector<uint8_t>& placed() {
        // A host pointer means the stream went to streaming memory, and its block is found by
        // comparing data pointers. Otherwise the arena block follows from the offset: 4096 is
        // block 0, 8192 is block 1. It describes the latest `out`, so call it again after each
        // conversion.
        if (out.host) {
            for (const auto& c : gpu.streamed)
                if (c.bytes.data() == out.host) return c.bytes;
        }
        return gpu.arena.at(out.offset / 4096 - 1).bytes;
    }
    // One 32-bit uint per vertex, big-endian, at `address` with the given stride.
    void put_words(uint32_t address, uint32_t stride, const std::vector<uint32_t>& values) {
        for (size_t i = 0; i < values.size(); ++i) guest.put_be32(address + uint32_t(i) * stride, values[i]);
    }

    GuestSpace guest;
    FakePlacement gpu;
    VertexStreamCache cache;
    DrawState state;
    // Element number of vertex 0 in per-vertex streams; per-instance streams ignore it.
    uint32_t first_vertex = 0;
    VertexStream out;
};

}  // namespace

TEST(ContentHash, MatchesHandComputedValuesAcrossBlockWordAndByteTails) {
    // The lengths fall on both sides of 8 and 32 bytes: 31 is three 8-byte words and 7 bytes, 33
    // is 32 and 1, 40 is 32 and one word, 100 is three times 32 and 4. The expected values are
    // constants, so any change to the hash function shows up here.
    const std::pair<size_t, uint64_t> cases[] = {
        {0, 0x955bbd8432d71b26},  {1, 0xa1fe2ba263831e2c},  {7, 0x4f0efe4772853c5f},
        {8, 0x229b95a8ba53823a},  {31, 0xe257953a18b0ce0d}, {32, 0xfc7793e51aadf802},
        {33, 0xad0d8b4c55779822}, {40, 0x68c55dadeedbd4ee}, {100, 0x623f8b409feae66b},
    };
    for (const auto& [n, expected] : cases) {
        std::vector<uint8_t> bytes(n);
        // Since 7 is odd, no byte value repeats within 256 positions, so swapped or shifted bytes
        // change the input.
        for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 3);
        EXPECT_EQ(content_hash64(bytes.data(), n), expected) << n;
    }
}

TEST_F(VertexStreams, EmptyAttributeListGivesSixteenZeroBytes) {
    // The result stays at 16 bytes whatever the count, so there is still something to bind when a
    // draw has no attributes.
    ASSERT_TRUE(convert({}, 100));
    EXPECT_EQ(placed(), std::vector<uint8_t>(16, 0));
}

TEST_F(VertexStreams, AttributesInterleaveSixteenBytesEachAndDeadInputsStayZero) {
    // The fields are address, size and stride; a size of 0 means no size bound.
    state.vertex_buffers[0] = {0x10000000, 0, 8};
    put_words(0x10000000, 8, {11, 12, 13});
    put_words(0x10000004, 8, {21, 22, 23});
    state.vertex_buffers[1] = {0, 0, 4};  // address 0: not read
    // Slot numbers run from 0 to 15, so slot 16 names no buffer. Format 0x105 is a single 32-bit
    // uint, which decodes to {value, 0, 0, 1}.
    const FetchAttrib a = attrib(0, 0, 0, 0x105), b = attrib(1, 0, 4, 0x105),
                      dead_slot = attrib(2, 16, 0, 0x105), no_address = attrib(3, 1, 0, 0x105);
    first_vertex = 1;
    // The null entry still takes its sixteen bytes in each vertex, so the attributes after it keep
    // their positions.
    ASSERT_TRUE(convert({&a, nullptr, &b, &dead_slot, &no_address}, 2));
    const std::vector<uint8_t>& s = placed();
    ASSERT_EQ(s.size(), 2u * 5 * 16);
    EXPECT_EQ(lanes_at(s.data(), 0), (std::vector<uint32_t>{12, 0, 0, 1}));  // from first_vertex 1
    EXPECT_EQ(lanes_at(s.data(), 16), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(lanes_at(s.data(), 32), (std::vector<uint32_t>{22, 0, 0, 1}));
    // A dead input is zero in all four lanes, w included, unlike a live one whose missing w reads
    // as 1.
    EXPECT_EQ(lanes_at(s.data(), 48), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(lanes_at(s.data(), 64), (std::vector<uint32_t>{0, 0, 0, 0}));
    // Vertex 1 begins at 5 * 16 = 80, and its third attribute lies at 80 + 32 = 112.
    EXPECT_EQ(lanes_at(s.data(), 80), (std::vector<uint32_t>{13, 0, 0, 1}));
    EXPECT_EQ(lanes_at(s.data(), 112), (std::vector<uint32_t>{23, 0, 0, 1}));
}

TEST_F(VertexStreams, ElementsBeyondTheBufferSizeStayZero) {
    // With a size of 64 and a stride of 16, vertex 3 ends at 52 and is read, while vertex 4 would
    // start at 64. Guest memory holds values for vertices 4 to 7 as well, so their zeros can only
    // come from the bound.
    state.vertex_buffers[0] = {0x10000000, 64, 16};
    put_words(0x10000000, 16, {1, 2, 3, 4, 5, 6, 7, 8});
    const FetchAttrib a = attrib(0, 0, 0, 0x105);
    ASSERT_TRUE(convert({&a}, 8));
    const std::vector<uint8_t>& s = placed();
    for (uint32_t v = 0; v < 8; ++v) {
        const std::vector<uint32_t> expected =
            v < 4 ? std::vector<uint32_t>{v + 1, 0, 0, 1} : std::vector<uint32_t>(4, 0);
        EXPECT_EQ(lanes_at(s.data(), v * 16), expected) << v;
    }
}

TEST_F(VertexStreams, ElementsPastTheEndOfGuestMemoryAreNotRead) {
    // No size bound: vertex 0 is the last 16 bytes of guest memory, vertex 1 would lie in
    // the guard beyond it (reading it would crash this test).
    state.vertex_buffers[2] = {0xFFFFFFF0u, 0, 16};
    guest.put(0xFFFFFFF0u, {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0});
    // The skewed attribute starts at 0xFFFFFFF8 and needs 16 bytes, 8 more than remain. The whole
    // element is dropped, not just the part that does not fit.
    const FetchAttrib a = attrib(0, 2, 0, 0x13), skewed = attrib(1, 2, 8, 0x13);
    ASSERT_TRUE(convert({&a, &skewed}, 3));
    const std::vector<uint8_t>& s = placed();
    EXPECT_EQ(lanes_at(s.data(), 0), (std::vector<uint32_t>{kOne, fbits(2), fbits(3), fbits(4)}));
    EXPECT_EQ(lanes_at(s.data(), 16), std::vector<uint32_t>(4, 0)) << "straddles the end";
    EXPECT_EQ(lanes_at(s.data(), 32), std::vector<uint32_t>(4, 0));
    // Vertex 2 would lie at 2^32 + 16; an address computed in 32 bits would wrap to 0x10 and read
    // low memory instead.
    EXPECT_EQ(lanes_at(s.data(), 64), std::vector<uint32_t>(4, 0));
}

TEST_F(VertexStreams, PerInstanceDivisorsStepElements) {
    state.vertex_buffers[3] = {0x10001000, 0, 4};
    put_words(0x10001000, 4, {100, 101, 102, 103, 104, 105, 106});
    first_vertex = 50;  // not used for instance data
    const struct {
        uint32_t divisor;
        // Instance i reads element i / divisor, with divisor 0 treated as 1. With divisor 3,
        // instance 5 reads element 1 and instance 6 element 2.
        std::vector<uint32_t> elements;
    } cases[] = {{0, {0, 1, 2, 3, 4, 5, 6}}, {1, {0, 1, 2, 3, 4, 5, 6}}, {3, {0, 0, 0, 1, 1, 1, 2}}};
    for (const auto& c : cases) {
        const FetchAttrib a = attrib(0, 3, 0, 0x105, c.divisor, 0x00010203, 2, 1);
        ASSERT_TRUE(convert({&a}, 7, true));
        const std::vector<uint8_t>& s = placed();
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(lanes_at(s.data(), i * 16)[0], 100 + c.elements[i])
                << "divisor " << c.divisor << " instance " << i;
    }
}

TEST_F(VertexStreams, StableDataConvertsOnceAndIsServedFromTheArena) {
    state.vertex_buffers[0] = {0x10000000, 0, 4};
    put_words(0x10000000, 4, {1, 2, 3, 4});
    const FetchAttrib a = attrib(0, 0, 0, 0x105);
    ASSERT_TRUE(convert({&a}, 4));
    // Copied because the next conversion overwrites `out`.
    const VertexStream first = out;
    gpu.frame = 1;
    ASSERT_TRUE(convert({&a}, 4));
    EXPECT_EQ(cache.vertex_conversions, 1u);
    EXPECT_EQ(gpu.arena.size(), 1u);
    EXPECT_EQ(gpu.streamed.size(), 0u);
    EXPECT_EQ(out.buffer, first.buffer);
    EXPECT_EQ(out.offset, first.offset);
    EXPECT_EQ(out.host, nullptr);
    // The arena copy is recorded for the pipeline stage that reads vertex buffers.
    EXPECT_EQ(gpu.arena[0].stage, VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT);
    // Four vertices of one attribute, 4 * 16 bytes.
    EXPECT_EQ(cache.cache_bytes, 64u);

    // A byte outside every reachable range is no change.
    guest.put(0x10000010, {0xAB});
    ASSERT_TRUE(convert({&a}, 4));
    EXPECT_EQ(cache.vertex_conversions, 1u);

    // A host copy of a cached stream is streamed with its pointer.
    ASSERT_TRUE(convert({&a}, 4, false, true));
    ASSERT_NE(out.host, nullptr);
    EXPECT_EQ(lanes_at(out.host, 48), (std::vector<uint32_t>{4, 0, 0, 1}));
    EXPECT_EQ(cache.bytes_streamed, 64u);
}

TEST_F(VertexStreams, DataChangingWithinTwoFramesBecomesVolatileAndIsStreamed) {
    state.vertex_buffers[0] = {0x10000000, 0, 4};
    put_words(0x10000000, 4, {1, 2});
    const FetchAttrib a = attrib(0, 0, 0, 0x105);
    ASSERT_TRUE(convert({&a}, 2));  // frame 0
    EXPECT_EQ(cache.cache_bytes, 32u);
    gpu.frame = 1;
    // Only vertex 1 changes, one frame after the first conversion, which is soon enough to mark
    // the entry volatile.
    put_words(0x10000004, 4, {9});
    ASSERT_TRUE(convert({&a}, 2));
    EXPECT_EQ(cache.vertex_conversions, 2u);
    EXPECT_NE(out.host, nullptr) << "volatile entries are streamed";
    EXPECT_EQ(cache.cache_bytes, 0u) << "a streamed entry holds no arena copy";
    EXPECT_EQ(lanes_at(out.host, 16)[0], 9u);
    EXPECT_EQ(gpu.arena.size(), 1u);
    gpu.frame = 10;
    // The bytes are the same as in frame 1, so the stream is placed again without a third
    // conversion, even after nine quiet frames.
    ASSERT_TRUE(convert({&a}, 2));
    EXPECT_NE(out.host, nullptr) << "volatile is never cleared";
    EXPECT_EQ(cache.vertex_conversions, 2u);
}

TEST_F(VertexStreams, DataChangingEveryThirdFrameKeepsUsingTheArena) {
    state.vertex_buffers[0] = {0x10000000, 0, 4};
    const FetchAttrib a = attrib(0, 0, 0, 0x105);
    for (uint32_t round = 0; round < 3; ++round) {
        // The changes fall in frames 0, 3 and 6. A gap of three frames is too long to make the
        // entry volatile, so each conversion gets a new arena block.
        gpu.frame = 3 * round;
        put_words(0x10000000, 4, {round, round});
        ASSERT_TRUE(convert({&a}, 2));
        EXPECT_EQ(out.host, nullptr) << round;
    }
    EXPECT_EQ(cache.vertex_conversions, 3u);
    EXPECT_EQ(gpu.arena.size(), 3u);
    // Two vertices of 16 bytes. The count covers the entry's current stream, not the 96 bytes of
    // all three conversions.
    EXPECT_EQ(cache.cache_bytes, 32u) << "the vector did not grow after the first conversion";
}

TEST_F(VertexStreams, SignatureSeparatesLayoutsOverTheSameBytes) {
    state.vertex_buffers[0] = {0x10000000, 0, 4};
    put_words(0x10000000, 4, {1, 2});
    // The same attribute without the byte swap: the stored bytes 00 00 00 01 then read as
    // 0x01000000 instead of 1.
    const FetchAttrib a = attrib(0, 0, 0, 0x105), swapped = attrib(0, 0, 0, 0x105, 0, 0x00010203, 0);
    ASSERT_TRUE(convert({&a}, 2));
    ASSERT_TRUE(convert({&swapped}, 2));
    EXPECT_EQ(cache.vertex_conversions, 2u);
    EXPECT_EQ(lanes_at(placed().data(), 0)[0], 0x01000000u);
    // The first vertex and the count belong to the signature as well, so this request gets a third
    // entry although the layout is the same as the first.
    first_vertex = 1;
    ASSERT_TRUE(convert({&a}, 1));
    EXPECT_EQ(cache.vertex_conversions, 3u);
    EXPECT_EQ(lanes_at(placed().data(), 0)[0], 2u);
    EXPECT_EQ(cache.entries.size(), 3u);

    // Back and forth between layouts: each finds its own entry again, whichever came last.
    first_vertex = 0;
    // The order covers both a switch of layout and the same layout twice in a row, so a shortcut
    // to the last entry used must still check the signature.
    for (const FetchAttrib* layout : {&a, &swapped, &swapped, &a}) {
        ASSERT_TRUE(convert({layout}, 2));
        EXPECT_EQ(lanes_at(placed().data(), 0)[0], layout == &a ? 1u : 0x01000000u);
    }
    EXPECT_EQ(cache.vertex_conversions, 3u);
    // After the cache is emptied nothing remembered is served.
    cache.clear();
    // Clearing drops the entries but leaves the conversion counter running, hence 4 here and not
    // 1.
    ASSERT_TRUE(convert({&a}, 2));
    EXPECT_EQ(cache.vertex_conversions, 4u);
    EXPECT_EQ(cache.entries.size(), 1u);
}

TEST_F(VertexStreams, ABytePerSlotReachedOnlyByOneAttributeIsAChange) {
    // Slot 9 before slot 2 in the list, and slot 9 reached by two attributes whose ranges
    // are merged: a byte in each part of what they reach converts the stream again.
    state.vertex_buffers[2] = {0x10000000, 0, 8};
    state.vertex_buffers[9] = {0x20000000, 0, 16};
    put_words(0x10000000, 8, {1, 2, 3});
    put_words(0x20000000, 16, {4, 5, 6});
    put_words(0x2000000C, 16, {7, 8, 9});
    // Slot 9 is reached at offsets 0 and 12 of each 16-byte element, so three elements span
    // 0x20000000 to 0x2000002F. Slot 2 is read up to 0x10000013; its next element would start at
    // 0x10000018.
    const FetchAttrib a = attrib(0, 9, 0, 0x105), b = attrib(1, 2, 0, 0x105), c = attrib(2, 9, 12, 0x105);
    ASSERT_TRUE(convert({&a, &b, &c}, 3));
    EXPECT_EQ(cache.vertex_conversions, 1u);
    const struct {
        uint32_t address;
        bool reached;
    } bytes[] = {
        {0x10000013, true}, {0x20000000, true}, {0x2000002F, true}, {0x20000030, false}, {0x10000018, false}};
    uint64_t conversions = 1;
    for (const auto& byte : bytes) {
        // 0xEE differs from the byte it replaces at every address in the list, so each reached
        // write really changes the content.
        guest.put(byte.address, {0xEE});
        ASSERT_TRUE(convert({&a, &b, &c}, 3));
        conversions += byte.reached ? 1 : 0;
        EXPECT_EQ(cache.vertex_conversions, conversions) << std::hex << byte.address;
    }
    // Element 2 starts at 2 * 3 * 16 = 96 and c is 32 bytes into it. The word is big-endian, so
    // its last byte is the low one and 9 becomes 0xEE.
    EXPECT_EQ(lanes_at(placed().data(), 3 * 16 * 2 + 32)[0], 0xEEu);  // c of element 2, last byte changed
}

TEST_F(VertexStreams, CountsAboveTheElementLimitAreRefusedWithoutReading) {
    state.vertex_buffers[0] = {0x10000000, 0, 16};
    const FetchAttrib a = attrib(0, 0, 0, 0x105);
    // Filled with a handle first, so the check below shows that a refused call clears the old
    // result rather than leaving it in place.
    out = {FakePlacement::handle(7), 1, nullptr};
    EXPECT_FALSE(convert({&a}, kMaxStreamElements + 1, true));
    EXPECT_EQ(out.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(cache.vertex_conversions, 0u);
}

TEST_F(VertexStreams, FailedPlacementGivesAnEmptyStream) {
    gpu.fail = true;
    // Conversion still returns true when no memory could be placed; the null buffer is the only
    // sign, so a caller has to check it as well as the return value.
    ASSERT_TRUE(convert({}, 1, false, true));
    EXPECT_EQ(out.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(out.host, nullptr);
}

namespace {

// Element by element, as the stream's rules define it: the reference the streams are held to.
std::vector<uint8_t> reference_stream(const uint8_t* guest, const DrawState& state,
                                      const std::vector<const FetchAttrib*>& attributes, uint32_t count,
                                      bool per_instance, uint32_t first) {
    // Zero-filled up front, so every `continue` below leaves a dead or out-of-range element as
    // sixteen zero bytes.
    std::vector<uint8_t> out(attributes.size() * 16 * count, 0);
    for (uint32_t v = 0; v < count; ++v)
        for (size_t i = 0; i < attributes.size(); ++i) {
            const FetchAttrib* a = attributes[i];
            // The order matters: the pointer is tested before its words are read, and the slot
            // before it indexes the buffers.
            if (!a || a->words[1] > 15 || !state.vertex_buffers[a->words[1]].address) continue;
            const VertexBuffer& b = state.vertex_buffers[a->words[1]];
            // The sum is 32-bit and wraps: first 0xFFFFFF00 with v = 256 gives element 0. A
            // divisor of 0 is raised to 1 to avoid dividing by zero.
            const uint32_t e = per_instance ? v / std::max(a->words[5], 1u) : first + v;
            // Computed in 64 bits, since a stride of 20 times an element number near 2^32 would
            // wrap in 32 bits and look like a valid offset.
            const uint64_t o = a->words[2] + uint64_t(b.stride) * e,
                           esize = vertex_element_bytes(a->words[3]);
            // An element may end exactly at the buffer size or exactly at 4 GB; one byte more
            // drops it.
            if ((b.size && o + esize > b.size) || b.address + o + esize > (uint64_t(1) << 32)) continue;
            uint32_t lanes[4], picked[4];
            decode_vertex_element(guest + b.address + o, a->words[3], a->words[7], lanes);
            apply_component_selector(lanes, a->words[6], vertex_format_one(a->words[3]), picked);
            std::memcpy(&out[(size_t(v) * attributes.size() + i) * 16], picked, 16);
        }
    return out;
}

}  // namespace

TEST_F(VertexStreams, LongStreamsMatchTheElementRulesThroughEveryPathAndReconversion) {
    // Long enough to be converted in several pieces; mixed formats, byte orders and
    // selectors, a dead input, a buffer size ending inside a vertex, per-instance steps and
    // element numbers that wrap past 2^32 (out of guest memory, then back at element 0).
    std::vector<uint8_t> bytes(0x8000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 29 + 5);
    guest.put(0x10000000, bytes);
    // Position takes bytes 0 to 11 of the 20-byte vertex, colour 12 to 15 and uv 16 to 19, while
    // packed reads bytes 8 to 11 again, over the last position component. The divisor of 3 on uv
    // matters only in the per-instance case.
    const FetchAttrib position = attrib(0, 0, 0, 0x11, 0, 0x00010203, 2),
                      colour = attrib(1, 0, 12, 0x20A, 0, 0x03020105, 0),
                      uv = attrib(2, 0, 16, 0x08, 3, 0x00010504, 1),
                      packed = attrib(3, 0, 8, 0x0B, 0, 0x00010203, 2);
    const std::vector<const FetchAttrib*> attributes{&position, &colour, nullptr, &uv, &packed};
    // A size of 700 * 20 - 2 = 13998 cuts vertex 699, which starts at 13980: its colour ends at
    // 13996 and is kept, its uv would end at 14000 and reads as zero. In the last case vertices 0
    // to 255 are out of range and vertices 256 to 511 read elements 0 to 255.
    const struct {
        uint32_t size, first, count;
        bool per_instance;
    } cases[] = {{0, 0, 1000, false},
                 {700 * 20 - 2, 0, 1000, false},
                 {0, 5, 1000, true},
                 {0x8000, 0xFFFFFF00u, 512, false}};
    for (const auto& c : cases) {
        state.vertex_buffers[0] = {0x10000000, c.size, 20};
        first_vertex = c.first;
        // Three conversions of changing bytes: the arena on the first, streamed once volatile.
        for (int pass = 0; pass < 3; ++pass) {
            // Flips bits in a different byte of element 3's position on each pass, so the content
            // hash changes every time. The frame number stands still, so the changes count as
            // rapid ones.
            guest.base()[0x10000000 + 20 * 3 + pass] ^= 0x5A;
            ASSERT_TRUE(convert(attributes, c.count, c.per_instance));
            // The reference reads guest memory as it is now, so nothing may write to it between
            // the conversion and this comparison.
            EXPECT_EQ(placed(),
                      reference_stream(guest.base(), state, attributes, c.count, c.per_instance, c.first))
                << "size " << c.size << " first " << c.first << " per instance " << c.per_instance << " pass "
                << pass;
        }
    }
}
