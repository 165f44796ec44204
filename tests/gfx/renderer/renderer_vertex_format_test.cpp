// Every attribute format of the table decoded from hand-made bytes, with the endian-swap
// modes, the sign, integer, scaled and normalised flags, and the component selector.
#include "gfx/renderer/streams/vertex_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/gfx/renderer/streams_fixture.h"

using namespace tnrx::gfx;

namespace {

// Feeds raw element bytes through decode_vertex_element and then apply_component_selector, and
// compares the four resulting lanes with expected bit patterns. Lanes are held as 32-bit patterns,
// so one table can carry floats, integers, infinities and NaNs alike. The two shorter tests pin
// what the decoder builds on: the byte size of each element type, and the widening of half floats
// to float bits.
constexpr uint32_t kOne = 0x3F800000;  // 1.0f
// One byte per output lane, with x in the top byte: 0 to 3 pick a decoded lane, 4 gives zero and 5
// gives one. 0x03020100 therefore puts lane 3 in x and lane 0 in w.
constexpr uint32_t kIdentity = 0x00010203;

// The low byte of `format` is the type and the bits above it are flags: 0x100 keeps integers,
// 0x200 reads signed values, 0x800 converts to float without dividing. With 0x802 the swapped
// bytes 01 02 give 258.0.
struct FormatCase {
    const char* what;
    uint32_t format, endian;
    std::vector<uint8_t> bytes;  // as they lie in guest memory
    // Expected bits after the selector has been applied, not straight from the decoder.
    std::vector<uint32_t> lanes;
    uint32_t selector = kIdentity;
};

// A half with a zero exponent is worth its mantissa times 2^-24. Bytes 3C 00 left unswapped read
// as 0x003C, which is 60 * 2^-24 rather than 1.0.
uint32_t sub(uint32_t m) { return fbits(float(m) * 0x1p-24f); }  // a subnormal half widened

// Endian mode 0 swaps nothing, 1 swaps 16-bit values, 2 swaps 32-bit values and 3 swaps either by
// its own width. Components a format lacks read as 0, except w, which is 1 or 1.0 to suit the
// format. Packed formats fill from the low bits: 80 30 08 01 swapped is 0x80300801, giving x = 1,
// y = 2, z = 3 and the top two bits w = 2.
const std::vector<FormatCase> kCases = {
    {"8 unorm", 0x00, 3, {0x80}, {fbits(128.0f / 255), 0, 0, kOne}},
    {"8 uint", 0x100, 0, {0xFE}, {0xFE, 0, 0, 1}},
    {"8 sint", 0x300, 0, {0xFE}, {0xFFFFFFFE, 0, 0, 1}},
    {"4:4 unorm: x is the low nibble", 0x01, 0, {0x5A}, {fbits(10.0f / 15), fbits(5.0f / 15), 0, kOne}},
    {"16 unorm swapped (mode 1)", 0x02, 1, {0x12, 0x34}, {fbits(float(0x1234) / 65535), 0, 0, kOne}},
    {"16 unorm unswapped (mode 0)", 0x02, 0, {0x12, 0x34}, {fbits(float(0x3412) / 65535), 0, 0, kOne}},
    {"16 unorm: mode 2 swaps only 32-bit values",
     0x02,
     2,
     {0x12, 0x34},
     {fbits(float(0x3412) / 65535), 0, 0, kOne}},
    {"16 uscaled", 0x802, 3, {0x01, 0x02}, {fbits(258.0f), 0, 0, kOne}},
    {"16 snorm -32768 clamps to -1", 0x202, 1, {0x80, 0x00}, {fbits(-1.0f), 0, 0, kOne}},
    {"16 sint 0xFFFF", 0x302, 1, {0xFF, 0xFF}, {0xFFFFFFFF, 0, 0, 1}},
    {"16 float", 0x03, 1, {0x3C, 0x00}, {kOne, 0, 0, kOne}},
    {"8:8 snorm", 0x204, 0, {0x81, 0x7F}, {fbits(-1.0f), kOne, 0, kOne}},
    {"32 uint swapped (mode 2)", 0x105, 2, {0x12, 0x34, 0x56, 0x78}, {0x12345678, 0, 0, 1}},
    {"32 uint: mode 1 swaps only 16-bit values", 0x105, 1, {0x12, 0x34, 0x56, 0x78}, {0x78563412, 0, 0, 1}},
    {"32 sscaled", 0xA05, 3, {0xFF, 0xFF, 0xFF, 0xFD}, {fbits(-3.0f), 0, 0, kOne}},
    {"32 float", 0x06, 2, {0x3F, 0x80, 0x00, 0x00}, {kOne, 0, 0, kOne}},
    {"16:16 sscaled", 0xA07, 1, {0xFF, 0xFE, 0x00, 0x02}, {fbits(-2.0f), fbits(2.0f), 0, kOne}},
    {"16:16 float with a NaN", 0x08, 3, {0xC0, 0x00, 0x7C, 0x01}, {fbits(-2.0f), 0x7F802000, 0, kOne}},
    {"10:11:11 float is not converted", 0x09, 2, {1, 2, 3, 4}, {0, 0, 0, kOne}},
    {"10:11:11 uint is not converted", 0x109, 2, {1, 2, 3, 4}, {0, 0, 0, 1}},
    {"8:8:8:8 unorm", 0x0A, 0, {0xFF, 0x80, 0x00, 0x40}, {kOne, fbits(128.0f / 255), 0, fbits(64.0f / 255)}},
    {"8:8:8:8 reversed by the selector",
     0x0A,
     0,
     {0xFF, 0x80, 0x00, 0x40},
     {fbits(64.0f / 255), 0, fbits(128.0f / 255), kOne},
     0x03020100},
    {"8:8:8:8 selector 5 gives one",
     0x0A,
     0,
     {0xFF, 0x80, 0x00, 0x40},
     {kOne, fbits(128.0f / 255), 0, kOne},
     0x00010205},
    {"8:8:8:8 selector 4 and 9 give zero", 0x10A, 0, {1, 2, 3, 4}, {0, 0, 3, 4}, 0x04090203},
    {"10:10:10:2 uint", 0x10B, 2, {0x80, 0x30, 0x08, 0x01}, {1, 2, 3, 2}},
    {"10:10:10:2 sint sign-extends 10 and 2 bits",
     0x30B,
     2,
     {0x80, 0x00, 0x03, 0xFF},
     {0xFFFFFFFF, 0, 0, 0xFFFFFFFE}},
    {"10:10:10:2 unorm", 0x0B, 2, {0xC0, 0x00, 0x03, 0xFF}, {kOne, 0, 0, kOne}},
    {"32:32 uint unswapped", 0x10C, 0, {1, 0, 0, 0, 2, 0, 0, 0}, {1, 2, 0, 1}},
    {"32:32 float", 0x0D, 2, {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}, {kOne, fbits(2.0f), 0, kOne}},
    {"16:16:16:16 unorm",
     0x0E,
     1,
     {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01},
     {kOne, 0, fbits(float(0x8000) / 65535), fbits(1.0f / 65535)}},
    {"16:16:16:16 float, mode 1",
     0x0F,
     1,
     {0x3C, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x7C, 0x00},
     {kOne, 0, fbits(-1.0f), 0x7F800000}},
    {"16:16:16:16 float, mode 3",
     0x0F,
     3,
     {0x3C, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x7C, 0x00},
     {kOne, 0, fbits(-1.0f), 0x7F800000}},
    {"16:16:16:16 float, mode 0 reads small subnormals",
     0x0F,
     0,
     {0x3C, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x7C, 0x00},
     {sub(0x3C), 0, sub(0xBC), sub(0x7C)}},
    {"16:16:16:16 float, mode 2",
     0x0F,
     2,
     {0x3C, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x7C, 0x00},
     {sub(0x3C), 0, sub(0xBC), sub(0x7C)}},
    {"32:32:32 uint leaves w = 1", 0x110, 2, {0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9}, {7, 8, 9, 1}},
    {"32:32:32 float leaves w = 1.0",
     0x11,
     2,
     {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xBF, 0x80, 0, 0},
     {kOne, fbits(2.0f), fbits(-1.0f), kOne}},
    {"32:32:32:32 unorm",
     0x12,
     2,
     {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {kOne, fbits(0.5f), 0, 0}},
    {"32:32:32:32 snorm",
     0x212,
     2,
     {0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
     {fbits(-1.0f), kOne, 0, 0}},
    {"32:32:32:32 float, mode 3",
     0x13,
     3,
     {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0},
     {kOne, fbits(2.0f), fbits(3.0f), fbits(4.0f)}},
    {"a type above 0x13 is not converted", 0x14, 0, {1, 2, 3, 4}, {0, 0, 0, kOne}},
    {"not converted, then selected", 0x3F, 0, {1, 2, 3, 4}, {kOne, 0, 0, 0}, 0x03020100},
};

}  // namespace

TEST(VertexFormat, EveryFormatDecodesToItsLanes) {
    for (const FormatCase& c : kCases) {
        std::vector<uint8_t> bytes = c.bytes;
        // Sixteen bytes is the largest element size in the table, so the padded buffer holds a
        // whole element of every type.
        bytes.resize(16, 0xEE);  // bytes past the element must not matter
        uint32_t lanes[4], out[4];
        decode_vertex_element(bytes.data(), c.format, c.endian, lanes);
        // The value of one depends on the format, integer 1 or 1.0f, so it is passed in for
        // selector 5 to use.
        apply_component_selector(lanes, c.selector, vertex_format_one(c.format), out);
        for (int i = 0; i < 4; ++i) {
            float got, want;
            // Copying the bits avoids a numeric conversion. Zeros, infinities and NaNs are
            // compared as bits below, because a NaN never equals itself and -0.0 would pass for
            // 0.0.
            std::memcpy(&got, &out[i], 4);
            std::memcpy(&want, &c.lanes[i], 4);
            // Normalised values may differ from the hand-made quotient in the last bit.
            if (out[i] != c.lanes[i] && std::isfinite(want) && want != 0)
                EXPECT_FLOAT_EQ(got, want) << c.what << " lane " << i;
            else EXPECT_EQ(out[i], c.lanes[i]) << c.what << " lane " << i << std::hex << " got " << out[i];
        }
    }
}

TEST(VertexFormat, ElementSizesFollowTheTable) {
    // Indexed by type, 0x00 to 0x13; a new type has to extend both this list and the loop bound.
    const uint32_t sizes[] = {1, 1, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 16, 16};
    for (uint32_t type = 0; type < 20; ++type) {
        EXPECT_EQ(vertex_element_bytes(type), sizes[type]) << type;
        // 0xB00 sets the integer, signed and scaled flags together.
        EXPECT_EQ(vertex_element_bytes(type | 0xB00), sizes[type]) << "flags do not change the size " << type;
    }
    // Types outside the table count as four bytes, so bounds checks still have a size to work
    // with.
    EXPECT_EQ(vertex_element_bytes(0x14), 4u);
    EXPECT_EQ(vertex_element_bytes(0xFF), 4u);
}

TEST(VertexFormat, HalfFloatsWidenExactly) {
    // Every half value fits a float exactly, so bits are compared without tolerance. 0x0001 and
    // 0x83FF are subnormal halves that become normal floats and need a new exponent; 0x0400 is the
    // smallest normal half, 2^-14.
    const std::pair<uint16_t, uint32_t> cases[] = {
        {0x0000, 0x00000000},
        {0x8000, 0x80000000},
        {0x3C00, 0x3F800000},
        {0xC000, 0xC0000000},
        {0x7BFF, fbits(65504.0f)},
        {0x0001, fbits(0x1p-24f)},
        {0x83FF, fbits(-1023 * 0x1p-24f)},
        {0x0400, fbits(0x1p-14f)},
        {0x7C00, 0x7F800000},
        {0xFC00, 0xFF800000},
        {0x7E00, 0x7FC00000},
    };
    for (const auto& [half, bits] : cases) EXPECT_EQ(half_to_float_bits(half), bits) << std::hex << half;
}
