// Index conversion (types, byte orders, restart, rebasing, the cache and its volatility),
// the expansion of line loops, quads, quad strips and rectangles, restart indices kept
// away from list topologies, and the placement of the final list.
#include "gfx/renderer/streams/index_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/renderer/streams/primitive_expansion.h"
#include "tests/gfx/renderer/streams_fixture.h"

using namespace tnrx::gfx;

namespace {

// Checks how a guest index list becomes what a Vulkan draw reads. Guest bytes are converted into
// rebased 32-bit indices held in a cache entry, then loops, quads and rectangles are rewritten as
// strips or lists, and the result is put in the arena or streamed. The conversion tests share one
// fixture with guest memory, a cache and a frame counter; the later tests work on plain lists and
// a fake placement. Throughout, R in an expected list marks a restart, while the other numbers in
// a converted entry are relative to the smallest index found.
constexpr uint32_t R = kRestartIndex;
using List = std::vector<uint32_t>;

// The cache and the frame number live as long as one test, so a second convert() in the same test
// can hit, or find changed, what the first one stored. Each test starts again with an empty cache.
class IndexConversionTest : public ::testing::Test {
protected:
    // Runs the conversion as an indexed draw of mode 4 would. It reads the current value of frame,
    // so a test that needs time to pass sets that member before the call.
    IndexConversion convert(uint32_t type, uint32_t count, uint32_t base_vertex = 0,
                            uint32_t address = 0x20000000) {
        DrawParams p;
        p.mode = 4;
        p.indexed = 1;
        p.count = count;
        p.index_type = type;
        p.index_buffer = address;
        p.base_vertex = base_vertex;
        return convert_indices(cache, guest.base(), p, frame);
    }
    GuestSpace guest;
    IndexCache cache;
    uint64_t frame = 0;
};

}  // namespace

// Smallest index 0x10 is subtracted from the rest, so 0x10, 0x12, 0x11 become 0, 2, 1. A restart
// depends on the width: 0xFFFF is one in a 16-bit list, but in a 32-bit list it is an ordinary
// index, giving 0xFFFF - 0x10 = 0xFFEF, and 0xFFFFFFFF is the restart.
TEST_F(IndexConversionTest, TypesByteOrdersAndRestartIndices) {
    const struct {
        uint32_t type;
        std::vector<uint8_t> bytes;
        List indices;
    } cases[] = {
        {0, {0x10, 0x00, 0x12, 0x00, 0xFF, 0xFF, 0x11, 0x00}, {0, 2, R, 1}},  // 16-bit little-endian
        {4, {0x00, 0x10, 0x00, 0x12, 0xFF, 0xFF, 0x00, 0x11}, {0, 2, R, 1}},  // 16-bit big-endian
        {8, {0x00, 0x10, 0x00, 0x12, 0xFF, 0xFF, 0x00, 0x11}, {0, 2, R, 1}},  // 8 cleared: 16-bit, big
        {1,
         {0x10, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         {0, 0xFFEF, R}},  // 32-bit little-endian
        {9, {0, 0, 0, 0x10, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0xFFEF, R}},  // 32-bit big-endian
    };
    uint32_t address = 0x20000000;
    for (const auto& c : cases) {
        guest.put(address, c.bytes);
        const IndexConversion r = convert(c.type, uint32_t(c.indices.size()), 0, address);
        ASSERT_EQ(r.status, IndexConversion::kOk) << c.type;
        EXPECT_EQ(r.entry->indices, c.indices) << c.type;
        EXPECT_EQ(r.entry->min_index, 0x10u) << c.type;
        // A new address for each case keeps its bytes apart from those of the cases before, so no
        // case depends on how the cache treats changed contents.
        address += 0x100;
    }
}

TEST_F(IndexConversionTest, LongListsGiveTheRangeAndRestartsOfEveryIndex) {
    // Runs past eight 16-bit indices, in both byte orders: values on both sides of 0x8000
    // (where a signed comparison would order them wrongly), 0xFFFE, restarts inside a group
    // of eight, a group of restarts only, and tails after the last full group.
    const std::vector<List> lists = {
        {0x8001, 0x7FFF, 5, 0x8000, 9, 0xFFFE, 0x7FFE, 0x8002, 0x9000},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0300, 0x0200},
        {0x0100, 0xFFFF, 0x0102, 0x0101, 0x0105, 0x0104, 0x0103, 0xFFFF, 0x0100, 0x0106, 0x0107, 0x0108,
         0x0109, 0x010A, 0x010B, 0x010C, 0x0110},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    uint32_t address = 0x20000000;
    for (const List& values : lists)
        for (uint32_t type : {0u, 4u}) {
            std::vector<uint8_t> bytes;
            // These starting values are the wrong way round on purpose: lo stays above hi exactly
            // when the list holds nothing but restarts, which is tested below.
            uint32_t lo = 0xFFFFFFFFu, hi = 0;
            for (uint32_t v : values) {
                // Type 4 stores the high byte first and type 0 the low byte first: 0x8001 is
                // written as 80 01 or as 01 80.
                bytes.push_back(uint8_t(type == 4 ? v >> 8 : v));
                bytes.push_back(uint8_t(type == 4 ? v : v >> 8));
                // The comma keeps both updates under the if; a restart counted here would push hi
                // to 0xFFFF.
                if (v != 0xFFFF) lo = std::min(lo, v), hi = std::max(hi, v);
            }
            guest.put(address, bytes);
            const IndexConversion r = convert(type, uint32_t(values.size()), 0, address);
            // Moves on before the continue below, so a list of restarts uses up its address too.
            // The longest list is 17 indices or 34 bytes, well inside the 0x100 step.
            address += 0x100;
            if (lo > hi) {
                EXPECT_EQ(r.status, IndexConversion::kAllRestart) << values.size();
                continue;
            }
            ASSERT_EQ(r.status, IndexConversion::kOk) << values.size() << " type " << type;
            EXPECT_EQ(r.entry->min_index, lo) << values.size() << " type " << type;
            EXPECT_EQ(r.entry->max_index, hi) << values.size() << " type " << type;
            List want;
            // In the first list lo is 5, so 0x8001 is expected as 0x7FFC.
            for (uint32_t v : values) want.push_back(v == 0xFFFF ? R : v - lo);
            EXPECT_EQ(r.entry->indices, want) << values.size() << " type " << type;
            EXPECT_EQ(r.entry->has_restart, std::count(values.begin(), values.end(), 0xFFFFu) > 0);
        }
}

// The entry is stored without the base vertex, which goes into lo and hi of the result alone. The
// indices run from 16 to 18, so base 100 gives 116 to 118 and base 7 gives 23 to 25, while the
// conversion counter stays at 1.
TEST_F(IndexConversionTest, BaseVertexShiftsTheRangeAndSharesTheEntry) {
    guest.put(0x20000000, {0x00, 0x10, 0x00, 0x12, 0xFF, 0xFF, 0x00, 0x11});
    IndexConversion r = convert(4, 4, 100);
    ASSERT_EQ(r.status, IndexConversion::kOk);
    EXPECT_EQ(r.entry->indices, (List{0, 2, R, 1}));
    EXPECT_EQ(r.lo, 116u);
    EXPECT_EQ(r.hi, 118u);
    EXPECT_TRUE(r.entry->has_restart);
    r = convert(4, 4, 7);
    EXPECT_EQ(r.lo, 23u);
    EXPECT_EQ(r.hi, 25u);
    EXPECT_EQ(cache.index_conversions, 1u);
    EXPECT_EQ(cache.entries.size(), 1u);
}

TEST_F(IndexConversionTest, RestartOnlyListsDrawNothing) {
    guest.put(0x20000000, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(convert(0, 2).status, IndexConversion::kAllRestart);
}

// The first list fills the last four bytes below 4 GiB and is accepted, so the end of the range
// itself is allowed. A third 16-bit index would need two bytes more.
TEST_F(IndexConversionTest, IndexBytesPastTheEndOfGuestMemoryAreRefused) {
    guest.put(0xFFFFFFFCu, {0, 1, 0, 2});
    EXPECT_EQ(convert(4, 2, 0, 0xFFFFFFFCu).status, IndexConversion::kOk);
    EXPECT_EQ(convert(4, 3, 0, 0xFFFFFFFCu).status, IndexConversion::kOutsideGuest);
    // 0x40000000 indices of four bytes are 2^32 bytes, a size that becomes 0 in 32-bit arithmetic.
    // The check has to be made in a wider type to refuse this list.
    EXPECT_EQ(convert(1, 0x40000000, 0, 0x10).status, IndexConversion::kOutsideGuest);
    // The two refused lists are not counted as conversions.
    EXPECT_EQ(cache.index_conversions, 1u);
}

// Two lists with the same contents are converted in frame 10 and changed later. The one met again
// in frame 12 is two frames on and becomes volatile; the one met in frame 13 is three frames on
// and does not. Two addresses keep the intervals independent.
TEST_F(IndexConversionTest, ChangedInTwoFramesBecomesVolatileNotInThree) {
    guest.put(0x20000000, {0, 1, 0, 2});
    guest.put(0x20001000, {0, 1, 0, 2});
    for (uint32_t address : {0x20000000u, 0x20001000u}) {
        frame = 10;
        convert(4, 2, 0, address);
    }
    guest.put(0x20000000, {0, 3, 0, 2});
    guest.put(0x20001000, {0, 3, 0, 2});
    frame = 12;
    EXPECT_TRUE(convert(4, 2, 0, 0x20000000).entry->is_volatile);
    frame = 13;
    IndexConversion r = convert(4, 2, 0, 0x20001000);
    EXPECT_FALSE(r.entry->is_volatile);
    // The new big-endian indices are 3 and 2, so the smallest is now 2 and the entry holds 1, 0:
    // the range is worked out afresh with the contents.
    EXPECT_EQ(r.entry->indices, (List{1, 0}));
    // Two first conversions and two after the change; changed bytes under the same address, count
    // and type are converted again.
    EXPECT_EQ(cache.index_conversions, 4u);
}

// Pins exact key values, so any change to the mixing fails here even if the cache would still work
// with it. The second type, 0x109, does not fit in one byte.
TEST(IndexCacheKey, MixesCountAddressAndTypeBytes) {
    EXPECT_EQ(index_cache_key(4, 0x10000000, 4), 0xe8e0d41a4f244b33ull);
    EXPECT_EQ(index_cache_key(1, 0x12345678, 0x109), 0xc71c6c939cf6cd13ull);
}

// A quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3, and a strip moves on by two
// vertices per quad. A restart throws away the unfinished quad and starts counting anew. A loop is
// closed by appending the first index of the whole list, also after a restart. Lists that are not
// indexed start empty and get generated numbers.
TEST(PrimitiveExpansion, LineLoopsQuadsAndQuadStrips) {
    const struct {
        const char* what;
        uint32_t mode;
        bool indexed;
        uint32_t count;
        List in, out;
    } cases[] = {
        {"quad list drops the partial group", kModeQuadList, false, 7, {}, {0, 1, 2, 0, 2, 3}},
        {"quad strip", kModeQuadStrip, false, 6, {}, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
        {"line loop", kModeLineLoop, true, 3, {3, 4, 5}, {3, 4, 5, 3}},
        {"line loop keeps restarts for the strip", kModeLineLoop, true, 4, {3, R, 4, 5}, {3, R, 4, 5, 3}},
        {"quads restart their run", kModeQuadList, true, 8, {0, 1, 2, R, 3, 4, 5, 6}, {3, 4, 5, 3, 5, 6}},
        {"quad strip restarts its run",
         kModeQuadStrip,
         true,
         9,
         {0, 1, 2, 3, R, 4, 5, 6, 7},
         {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}},
        {"triangle fans are drawn natively", 5, true, 4, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        List expanded = c.in;
        expand_primitives(c.mode, c.indexed, c.count, expanded);
        EXPECT_EQ(expanded, c.out) << c.what;
    }
}

// List topologies group their indices afresh after a restart and drop what was incomplete. In 0,
// 1, 2, 3, R, 4, 5, 6, R the lone 3 goes, so that 4, 5, 6 stays one triangle; merely removing R
// would have given 3, 4, 5. The strip passes through unchanged.
TEST(PrimitiveExpansion, RestartIndicesNeverReachListTopologies) {
    const struct {
        VkPrimitiveTopology topology;
        List in, out;
    } cases[] = {
        {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {0, 1, 2, 3, R, 4, 5, 6, R}, {0, 1, 2, 4, 5, 6}},
        {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {0, 1, 2, 3, 4, R}, {0, 1, 2}},
        {VK_PRIMITIVE_TOPOLOGY_LINE_LIST, {0, R, 1, 2, 3}, {1, 2}},
        {VK_PRIMITIVE_TOPOLOGY_POINT_LIST, {R, 1, R, 2}, {1, 2}},
        {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, {0, 1, 2, R, 3, 4, 5}, {0, 1, 2, R, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        List out;
        drop_list_restarts(c.topology, c.in, out);
        EXPECT_EQ(out, c.out) << c.topology;
    }
}

// The missing corner is vertex 1 + vertex 2 - vertex 0, lane by lane. Seven vertices hold two
// rectangles and one left over; the new corners are numbered 7 and 8, after the existing ones, and
// the second triangle of the first rectangle is 1, 7, 2.
TEST(PrimitiveExpansion, RectanglesGetTheirFourthCornerAppended) {
    // Two inputs per vertex; lanes are floats 10 x vertex + lane.
    const uint32_t n = 7, inputs = 2;
    std::vector<float> data(n * inputs * 4);
    for (uint32_t v = 0; v < n; ++v)
        for (uint32_t l = 0; l < inputs * 4; ++l) data[v * inputs * 4 + l] = float(10 * v + l);
    FakePlacement gpu;
    VertexStream stream{FakePlacement::handle(9), 0, data.data()};
    List expanded;
    ASSERT_TRUE(expand_rectangles(false, n, n, inputs, expanded, stream, gpu));
    EXPECT_EQ(expanded, (List{0, 1, 2, 1, 7, 2, 3, 4, 5, 4, 8, 5}));
    ASSERT_EQ(gpu.streamed.size(), 1u);
    const std::vector<uint8_t>& grown = gpu.streamed[0].bytes;
    ASSERT_EQ(grown.size(), (n + 2) * inputs * 16);
    // The stream now points at the grown copy, which begins with the old vertices unchanged so
    // that the existing indices still hold.
    EXPECT_EQ(stream.host, grown.data());
    EXPECT_EQ(std::memcmp(grown.data(), data.data(), n * inputs * 16), 0);
    for (uint32_t l = 0; l < inputs * 4; ++l) {
        float v7, v8;
        // Two inputs of 16 bytes make 32 bytes per vertex. Lane l of vertex 7 comes to 30 + l, and
        // that of vertex 8 to 60 + l.
        std::memcpy(&v7, grown.data() + 7 * 32 + l * 4, 4);
        std::memcpy(&v8, grown.data() + 8 * 32 + l * 4, 4);
        EXPECT_EQ(v7, float(10 + l) + float(20 + l) - float(l)) << l;
        EXPECT_EQ(v8, float(40 + l) + float(50 + l) - float(30 + l)) << l;
    }
}

TEST(PrimitiveExpansion, RectanglesWithARestartCornerAreDropped) {
    std::vector<uint32_t> data(3 * 16 / 4, 0);
    FakePlacement gpu;
    VertexStream stream{FakePlacement::handle(9), 0, data.data()};
    // Only the first rectangle survives: the second has a restart as a corner, and index 5 is
    // outside the three vertices. The added corner is therefore vertex 3.
    List expanded = {0, 1, 2, 0, R, 2, 5, 1, 2};  // the third names a vertex beyond the stream
    ASSERT_TRUE(expand_rectangles(true, 9, 3, 1, expanded, stream, gpu));
    EXPECT_EQ(expanded, (List{0, 1, 2, 1, 3, 2}));
    expanded = {R, 1, 2};
    // The call above moved the stream to its grown copy, so it is set back to the three original
    // vertices.
    stream = {FakePlacement::handle(9), 0, data.data()};
    // With no rectangle left the result is false, which tells the caller there is nothing to draw.
    EXPECT_FALSE(expand_rectangles(true, 3, 3, 1, expanded, stream, gpu));
}

TEST(IndexPlacementTest, CachedListsGoToTheArenaOnceVolatileAndRestartedListsAreStreamed) {
    FakePlacement gpu;
    List scratch;
    IndexCacheEntry entry;
    entry.valid = true;
    entry.indices = {0, 1, 2, 2, 1, 3};
    // The empty list says that nothing was expanded, so the indices come from the cache entry.
    IndexPlacement p = place_indices(&entry, 4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {}, scratch, gpu);
    EXPECT_TRUE(p.draw);
    EXPECT_EQ(p.count, 6u);
    ASSERT_EQ(gpu.arena.size(), 1u);
    EXPECT_EQ(gpu.arena[0].stage, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT);
    EXPECT_EQ(gpu.arena[0].access, VK_ACCESS_2_INDEX_READ_BIT);
    // The entry remembers its place in the arena, so the second call returns the same buffer and
    // offset without another upload.
    const IndexPlacement again =
        place_indices(&entry, 4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {}, scratch, gpu);
    EXPECT_EQ(again.buffer, p.buffer);
    EXPECT_EQ(again.offset, p.offset);
    EXPECT_EQ(gpu.arena.size(), 1u);

    IndexCacheEntry changing = entry;
    // The copy took over the remembered arena place; without clearing it the entry would look as
    // if it were uploaded already.
    changing.arena = {};
    changing.is_volatile = true;
    p = place_indices(&changing, 4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {}, scratch, gpu);
    EXPECT_EQ(p.count, 6u);
    ASSERT_EQ(gpu.streamed.size(), 1u);
    EXPECT_EQ(gpu.streamed[0].bytes.size(), 24u);
    EXPECT_EQ(changing.arena.buffer, VK_NULL_HANDLE) << "a streamed copy is not remembered";

    IndexCacheEntry restarted;
    restarted.valid = true;
    restarted.has_restart = true;
    restarted.indices = {0, 1, R, 2, 3, 4};
    // As a triangle list, 0, 1 before the restart is incomplete and is dropped, leaving 2, 3, 4.
    // The strip drawn from the same entry below keeps all six values.
    p = place_indices(&restarted, 4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {}, scratch, gpu);
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(lanes_at(gpu.streamed.back().bytes.data(), 0, 3), (List{2, 3, 4}));
    p = place_indices(&restarted, 6, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, {}, scratch, gpu);
    EXPECT_EQ(p.count, 6u) << "strips keep their restarts";
    // A place remembered for the old indices must not outlive them, as the list is replaced by
    // hand here.
    restarted.arena = {};
    restarted.indices = {0, 1, R};
    p = place_indices(&restarted, 4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {}, scratch, gpu);
    EXPECT_FALSE(p.draw) << "no primitive left";
}

// An expanded list takes precedence over the entry, whose 9s must not show up, and goes to the
// stream rather than the arena.
TEST(IndexPlacementTest, ExpandedListsAreStreamedAndPlainDrawsHaveNoIndexBuffer) {
    FakePlacement gpu;
    List scratch;
    IndexCacheEntry entry;
    entry.indices = {9, 9, 9};
    IndexPlacement p = place_indices(&entry, kModeQuadList, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                     {0, 1, 2, 0, 2, 3}, scratch, gpu);
    EXPECT_EQ(p.count, 6u);
    EXPECT_EQ(gpu.arena.size(), 0u);
    EXPECT_EQ(lanes_at(gpu.streamed.back().bytes.data(), 0, 6), (List{0, 1, 2, 0, 2, 3}));
    // A line loop under a geometry shader is drawn as points: its restarts are dropped.
    p = place_indices(nullptr, kModeLineLoop, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, {3, R, 4, 3}, scratch, gpu);
    EXPECT_EQ(p.count, 3u);
    p = place_indices(nullptr, 4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {}, scratch, gpu);
    // Here a count of 0 means a draw without an index buffer, not an empty draw; the draw flag is
    // what says whether to draw at all.
    EXPECT_TRUE(p.draw);
    EXPECT_EQ(p.count, 0u);
    // When the placement fails, the draw is given up instead of going ahead without its indices.
    gpu.fail = true;
    p = place_indices(nullptr, kModeQuadList, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, {0, 1, 2}, scratch, gpu);
    EXPECT_FALSE(p.draw);
}
