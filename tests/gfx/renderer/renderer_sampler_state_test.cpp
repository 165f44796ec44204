// GX2 sampler words decoded into Vulkan sampler descriptions, field by field.
#include "gfx/renderer/pipelines/sampler_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace tnrx::gfx;

namespace {

// Words left out are zero, so a test sets just the fields it is about. The 16.0f stands for the
// device's limit on the level-of-detail bias.
VkSamplerCreateInfo decode(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0, bool compare = false,
                           uint32_t debug = 0) {
    const uint32_t words[3] = {w0, w1, w2};
    return sampler_create_info(words, compare, debug, 16.0f);
}

}  // namespace

TEST(SamplerState, AddressModesByClampModeInEachAxis) {
    // Indexed by the three-bit clamp mode. Several modes share an entry because Vulkan has no
    // mirrored clamp to border and no clamp halfway to the border.
    const VkSamplerAddressMode modes[8] = {
        VK_SAMPLER_ADDRESS_MODE_REPEAT,          VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,   VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,   VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE};
    for (uint32_t m = 0; m < 8; ++m) {
        // U, V and W sit in bits 0, 3 and 6. V gets the opposite mode so that it cannot be
        // mistaken for U: m = 1 gives mirrored repeat in U and W, and mode 6, clamp to border, in
        // V.
        const VkSamplerCreateInfo s = decode(m | ((7 - m) << 3) | (m << 6));
        EXPECT_EQ(s.addressModeU, modes[m]) << m;
        EXPECT_EQ(s.addressModeV, modes[7 - m]) << m;
        EXPECT_EQ(s.addressModeW, modes[m]) << m;
    }
}

TEST(SamplerState, FiltersBorderCompareAndLevelRange) {
    // Clamp to border with opaque white, linear filters, linear mips, compare "less or equal".
    const uint32_t w0 = 6 | (6 << 3) | (6 << 6) | (2 << 9) | (3 << 11) | (1 << 14) | (1 << 15) | (2 << 16);
    // The second word holds the level range as two 8.8 fixed-point halves, minimum on top: 0x0000
    // is 0 and 0xFF00 / 256 is 255.
    VkSamplerCreateInfo s = decode(w0, 0x0000FF00, 0, true);
    EXPECT_EQ(s.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    EXPECT_EQ(s.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(s.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_EQ(s.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(s.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(s.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    EXPECT_TRUE(s.compareEnable);
    EXPECT_EQ(s.compareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
    EXPECT_EQ(s.minLod, 0.0f);
    EXPECT_EQ(s.maxLod, 255.0f);
    EXPECT_FALSE(s.anisotropyEnable);
    EXPECT_FALSE(s.unnormalizedCoordinates);

    const struct {
        uint32_t border;
        VkBorderColor colour;
    } borders[] = {{0, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
                   {1, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK},
                   {2, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
                   {3, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK}};
    // Two bits from bit 9 choose the colour; the value 3 gives transparent black, as 0 does.
    for (const auto& b : borders) EXPECT_EQ(decode(b.border << 9).borderColor, b.colour) << b.border;

    // Bit 14 alone changes the magnification filter; minification has its own bit, 15.
    s = decode(1 << 14);
    EXPECT_EQ(s.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(s.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(decode(1 << 16).mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST) << "point mips";
    // Of the mip filter values tried here, 2 selects linear, while 1 and 3 both give nearest.
    EXPECT_EQ(decode(3 << 16).mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
}

TEST(SamplerState, LevelRangeOnlyWithMipFilteringAndNotUnderTheBaseLevelFlag) {
    const uint32_t range = (0x0180u << 16) | 0x0A00u;  // 1.5 to 10
    VkSamplerCreateInfo s = decode(1 << 16, range);
    EXPECT_EQ(s.minLod, 1.5f);
    EXPECT_EQ(s.maxLod, 10.0f);
    // Level 0 only, with room above 0 so that minification keeps its own filter.
    for (const auto& [w0, debug] : {std::pair{0u, 0u}, {2u << 16, kDebugBaseLevelOnly}}) {
        // Either no mip filter or the debug flag discards the 1.5 to 10 range. Nearest mip
        // selection rounds anything up to 0.25 down to level 0.
        s = decode(w0 | (1u << 15), range, 0, false, debug);
        EXPECT_EQ(s.minLod, 0.0f) << w0;
        EXPECT_EQ(s.maxLod, 0.25f) << w0;
        EXPECT_EQ(s.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST) << w0;
        EXPECT_EQ(s.minFilter, VK_FILTER_LINEAR) << w0;
    }
    s = decode(2 << 16, (0x0A00u << 16) | 0x0100u);  // upside down
    // Vulkan requires maxLod to be no less than minLod, so the maximum of 1 is raised to the
    // minimum of 10.
    EXPECT_EQ(s.minLod, 10.0f);
    EXPECT_EQ(s.maxLod, 10.0f);
}

TEST(SamplerState, BiasIsTheThirdWordAsAFloatHeldToTheDeviceLimit) {
    const std::pair<float, float> cases[] = {
        {-1.25f, -1.25f}, {0.5f, 0.5f}, {100.0f, 16.0f}, {-100.0f, -16.0f}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(decode(0, 0, std::bit_cast<uint32_t>(in)).mipLodBias, out) << in;
    // Infinity becomes 0 and not the limit of 16, so non-finite values are handled apart from the
    // clamping that turns 100 into 16.
    EXPECT_EQ(decode(0, 0, 0x7F800000).mipLodBias, 0.0f) << "infinity";
    EXPECT_EQ(decode(0, 0, 0x7FC00000).mipLodBias, 0.0f) << "NaN";
}
