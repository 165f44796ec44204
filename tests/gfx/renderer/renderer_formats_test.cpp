// The renderer's pure pieces: the surface-format tables, what a format allows of blits
// and filtering, the shader-cache file checks and the start-up switches.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx/renderer/core/renderer_env.h"
#include "gfx/renderer/shaders/shader_files.h"
#include "gfx/renderer/targets/surface_format.h"

using namespace tnrx::gfx;

TEST(SurfaceFormats, ColorTableByTypeAndNumberFormat) {
    struct Case {
        uint32_t code;
        VkFormat format;
        uint32_t bytes;
        bool bc;
    } cases[] = {
        {0x01A, VK_FORMAT_R8G8B8A8_UNORM, 4, false},
        {0x41A, VK_FORMAT_R8G8B8A8_SRGB, 4, false},
        {0x11A, VK_FORMAT_R8G8B8A8_UINT, 4, false},
        {0x21A, VK_FORMAT_R8G8B8A8_SNORM, 4, false},
        {0x305, VK_FORMAT_R16_UNORM, 2, false},
        {0x805, VK_FORMAT_R16_SFLOAT, 2, false},
        {0x30D, VK_FORMAT_R32_SINT, 4, false},
        {0x00D, VK_FORMAT_R32_UINT, 4, false},
        {0x80E, VK_FORMAT_R32_SFLOAT, 4, false},
        {0x81F, VK_FORMAT_R16G16B16A16_SFLOAT, 8, false},
        {0x822, VK_FORMAT_R32G32B32A32_SFLOAT, 16, false},
        {0x033, VK_FORMAT_BC3_UNORM_BLOCK, 16, true},
        {0x431, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8, true},
        {0x234, VK_FORMAT_BC4_SNORM_BLOCK, 8, true},
        {0x00C, VK_FORMAT_UNDEFINED, 0, false},
        {0x03F, VK_FORMAT_UNDEFINED, 0, false},
    };
    for (const Case& c : cases) {
        const SurfaceFormatInfo info = latte_surface_format(c.code);
        EXPECT_EQ(info.format, c.format) << std::hex << c.code;
        EXPECT_EQ(info.bytes, c.bytes) << std::hex << c.code;
        EXPECT_EQ(info.block_compressed, c.bc) << std::hex << c.code;
    }
    const SurfaceFormatInfo r4 = latte_surface_format(0x00B);
    EXPECT_EQ(r4.format, VK_FORMAT_R4G4B4A4_UNORM_PACK16);
    EXPECT_EQ(r4.swizzle.r, VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(r4.swizzle.a, VK_COMPONENT_SWIZZLE_R);
    const SurfaceFormatInfo a1 = latte_surface_format(0x00A);
    EXPECT_EQ(a1.swizzle.r, VK_COMPONENT_SWIZZLE_B);
    EXPECT_EQ(a1.swizzle.b, VK_COMPONENT_SWIZZLE_R);
    EXPECT_EQ(latte_surface_format(0x01A).swizzle.r, VK_COMPONENT_SWIZZLE_IDENTITY);
}

TEST(SurfaceFormats, TargetTexelsTakeTheChannelOrderADrawWrites) {
    // Guest 5:5:5:1 holds red in bits 0-4 and blue in 10-14 (its views read red from blue);
    // A1R5G5B5 as drawn holds red in 10-14. Guest 4:4:4:4 holds red in bits 0-3; R4G4B4A4
    // holds it in 12-15. Both orders swap back.
    const struct {
        uint32_t format;
        uint16_t guest, rendered;
    } cases[] = {
        {0x00A, 0x8000 | 3 << 10 | 2 << 5 | 1, 0x8000 | 1 << 10 | 2 << 5 | 3},
        {0x00A, 0x7FFF & ~0x1F, 0x1F << 5 | 0x1F},
        {0x00B, 0x4321, 0x1234},
        {0x01A, 0x4321, 0x4321},  // other formats are left alone
    };
    for (const auto& c : cases) {
        uint8_t texels[4] = {uint8_t(c.guest), uint8_t(c.guest >> 8), uint8_t(c.guest),
                             uint8_t(c.guest >> 8)};
        const VkFormat held = latte_surface_format(c.format).format;
        texels_to_rendered_order(c.format, held, texels, 3);  // a trailing odd byte is no texel
        EXPECT_EQ(texels[0] | texels[1] << 8, c.rendered) << std::hex << c.format << " " << c.guest;
        EXPECT_EQ(texels[2], uint8_t(c.guest));
        texels_to_rendered_order(c.format, held, texels, 2);
        EXPECT_EQ(texels[0] | texels[1] << 8, c.guest) << std::hex << c.format << " " << c.guest;
    }
}

// A device's format features for the tests below: everything, except what `lacking` names.
FormatFeatureQuery device_without(std::map<VkFormat, VkFormatFeatureFlags> lacking) {
    return [lacking](VkFormat f) {
        const auto it = lacking.find(f);
        return VkFormatFeatureFlags(~0u) & ~(it == lacking.end() ? 0 : it->second);
    };
}

// The four channels (r, g, b, a) a 4-bit texel reads as through an image view: the
// format's components at their bits, then the view's mapping.
std::array<uint32_t, 4> viewed(VkFormat format, const VkComponentMapping& m, uint16_t texel) {
    // Bit positions of the components R, G, B, A.
    const std::array<uint32_t, 4> at = format == VK_FORMAT_R4G4B4A4_UNORM_PACK16
                                           ? std::array<uint32_t, 4>{12, 8, 4, 0}
                                           : std::array<uint32_t, 4>{4, 8, 12, 0};
    const auto component = [&](VkComponentSwizzle s, uint32_t own) -> uint32_t {
        if (s == VK_COMPONENT_SWIZZLE_IDENTITY) return texel >> at[own] & 0xF;
        if (s == VK_COMPONENT_SWIZZLE_ZERO) return 0;
        if (s == VK_COMPONENT_SWIZZLE_ONE) return 0xF;
        return texel >> at[s - VK_COMPONENT_SWIZZLE_R] & 0xF;
    };
    return {component(m.r, 0), component(m.g, 1), component(m.b, 2), component(m.a, 3)};
}

TEST(SurfaceFormats, FourFourFourFourFallsBackToTheFormatEveryDeviceSamples) {
    const SurfaceFormatInfo table = latte_surface_format(0x00B);
    const auto sampled = [](const FormatFeatureQuery& device, uint32_t code = 0x00B) {
        return device_surface_format(code, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, device);
    };
    // A device with the table's format keeps it, and its mapping.
    const SurfaceFormatInfo kept = sampled(device_without({}));
    EXPECT_EQ(kept.format, VK_FORMAT_R4G4B4A4_UNORM_PACK16);
    EXPECT_EQ(std::memcmp(&kept.swizzle, &table.swizzle, sizeof table.swizzle), 0);
    // Without it: the stand-in, viewed so that every texel gives the table's picture.
    const SurfaceFormatInfo stand_in = sampled(device_without({{VK_FORMAT_R4G4B4A4_UNORM_PACK16, ~0u}}));
    EXPECT_EQ(stand_in.format, VK_FORMAT_B4G4R4A4_UNORM_PACK16);
    EXPECT_EQ(stand_in.bytes, 2u);
    for (uint16_t texel : {0x4321, 0x0001, 0xF000, 0x1E2D, 0xFFFF})
        EXPECT_EQ(viewed(stand_in.format, stand_in.swizzle, texel),
                  viewed(table.format, table.swizzle, texel))
            << std::hex << texel;
    // Guest red is in bits 0-3 (the table's mapping reads red from R4G4B4A4's alpha).
    EXPECT_EQ(viewed(table.format, table.swizzle, 0x4321), (std::array<uint32_t, 4>{1, 2, 3, 4}));
    // Only the feature the use needs decides; a stand-in that lacks it too is no help.
    const FormatFeatureQuery no_attachment =
        device_without({{VK_FORMAT_R4G4B4A4_UNORM_PACK16, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT}});
    EXPECT_EQ(sampled(no_attachment).format, VK_FORMAT_R4G4B4A4_UNORM_PACK16);
    EXPECT_EQ(device_surface_format(0x00B, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, no_attachment).format,
              VK_FORMAT_B4G4R4A4_UNORM_PACK16);
    EXPECT_EQ(sampled(device_without(
                          {{VK_FORMAT_R4G4B4A4_UNORM_PACK16, ~0u}, {VK_FORMAT_B4G4R4A4_UNORM_PACK16, ~0u}}))
                  .format,
              VK_FORMAT_R4G4B4A4_UNORM_PACK16);
    // Other formats have no stand-in.
    EXPECT_EQ(sampled(device_without({{VK_FORMAT_A1R5G5B5_UNORM_PACK16, ~0u}}), 0x00A).format,
              VK_FORMAT_A1R5G5B5_UNORM_PACK16);
    // A target held in the stand-in takes the guest's texels into its own channel order:
    // 0x4321 (red 1, green 2, blue 3, alpha 4) holds alpha at the bottom and blue at the top.
    uint8_t texels[2] = {0x21, 0x43};
    texels_to_rendered_order(0x00B, VK_FORMAT_B4G4R4A4_UNORM_PACK16, texels, 2);
    EXPECT_EQ(texels[0] | texels[1] << 8, 0x3214);
}

TEST(SurfaceFormats, StartUpNamesEachFormatTheDeviceCannotServe) {
    EXPECT_TRUE(missing_format_features(device_without({}), VK_FORMAT_D24_UNORM_S8_UINT).empty());
    // Without R4G4B4A4 the stand-in serves 4:4:4:4: nothing to say.
    EXPECT_TRUE(missing_format_features(device_without({{VK_FORMAT_R4G4B4A4_UNORM_PACK16, ~0u}}),
                                        VK_FORMAT_D24_UNORM_S8_UINT)
                    .empty());
    // Nor without blit sources anywhere: scan-out and read-back take the CPU path.
    EXPECT_TRUE(missing_format_features(
                    [](VkFormat) { return ~VkFormatFeatureFlags(VK_FORMAT_FEATURE_BLIT_SRC_BIT); },
                    VK_FORMAT_D24_UNORM_S8_UINT)
                    .empty());
    const std::vector<std::string> lines = missing_format_features(
        device_without({{VK_FORMAT_R4G4B4A4_UNORM_PACK16, ~0u},
                        {VK_FORMAT_B4G4R4A4_UNORM_PACK16,
                         VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT},
                        {VK_FORMAT_B5G6R5_UNORM_PACK16, VK_FORMAT_FEATURE_BLIT_SRC_BIT},
                        {VK_FORMAT_R16_UNORM,
                         VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
                        {VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
                        // Integer codes are said at their first use, whatever the device has.
                        {VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
                        {VK_FORMAT_R8G8B8A8_UINT, ~0u},
                        {VK_FORMAT_R32_SINT, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
                        // Block-compressed formats are never render targets.
                        {VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
                         VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
                        {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
                        {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT},
                        {VK_FORMAT_D16_UNORM, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT}}),
        VK_FORMAT_D32_SFLOAT_S8_UINT);
    const std::vector<std::string> expected = {
        "colour format 0x005: no sampling, colour attachment",
        "colour format 0x00B: no colour attachment",
        "colour format 0x01F: no sampling",
        "colour format 0x431: no sampling",
        "depth format 0x005: no sampling",
        "depth format 0x011: no depth attachment",
        "depth format 0x811: no depth attachment",
        "depth format 0x81C: no depth attachment",
    };
    EXPECT_EQ(lines, expected);
    // Every code of both tables is looked at but the twelve integer ones.
    EXPECT_EQ(
        missing_format_features([](VkFormat) { return VkFormatFeatureFlags(0); }, VK_FORMAT_D24_UNORM_S8_UINT)
            .size(),
        41u);
}

TEST(SurfaceFormats, IntegerFormatsAreTheUintAndSintOnes) {
    for (uint32_t code :
         {0x101u, 0x105u, 0x107u, 0x00Du, 0x30Du, 0x00Eu, 0x10Fu, 0x119u, 0x11Au, 0x01Du, 0x11Fu, 0x022u})
        EXPECT_TRUE(integer_format(latte_surface_format(code).format)) << std::hex << code;
    for (uint32_t code : {0x001u, 0x201u, 0x805u, 0x80Eu, 0x00Fu, 0x019u, 0x01Au, 0x21Au, 0x41Au, 0x01Fu,
                          0x822u, 0x008u, 0x00Bu, 0x031u, 0x00Cu})
        EXPECT_FALSE(integer_format(latte_surface_format(code).format)) << std::hex << code;
    // Depth-stencil formats hold a depth aspect, sampled as floats.
    for (VkFormat f : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D16_UNORM})
        EXPECT_FALSE(integer_format(f)) << f;
}

TEST(SurfaceFormats, DepthTableAndAspects) {
    EXPECT_EQ(latte_depth_format(0x005, VK_FORMAT_D24_UNORM_S8_UINT), VK_FORMAT_D16_UNORM);
    EXPECT_EQ(latte_depth_format(0x011, VK_FORMAT_D24_UNORM_S8_UINT), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(latte_depth_format(0x811, VK_FORMAT_D32_SFLOAT_S8_UINT), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(latte_depth_format(0x80E, VK_FORMAT_D24_UNORM_S8_UINT), VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(latte_depth_format(0x81C, VK_FORMAT_D24_UNORM_S8_UINT), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(latte_depth_format(0x01A, VK_FORMAT_D24_UNORM_S8_UINT), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(depth_format_aspect(VK_FORMAT_D16_UNORM), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(depth_format_aspect(VK_FORMAT_D24_UNORM_S8_UINT),
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
}

TEST(SurfaceFormats, BlitsOnlyWhereTheFormatsAllowThem) {
    const VkFormatFeatureFlags both = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
    EXPECT_TRUE(blit_allowed(VK_FORMAT_R16G16B16A16_SFLOAT, both, VK_FORMAT_R8G8B8A8_UNORM, both));
    EXPECT_FALSE(blit_allowed(VK_FORMAT_R32_UINT, both, VK_FORMAT_R8G8B8A8_UNORM, both));
    EXPECT_FALSE(blit_allowed(VK_FORMAT_R32_SINT, both, VK_FORMAT_R32_UINT, both));
    EXPECT_TRUE(blit_allowed(VK_FORMAT_R32_UINT, both, VK_FORMAT_R8G8B8A8_UINT, both));
    EXPECT_FALSE(blit_allowed(VK_FORMAT_R8G8B8A8_UNORM, 0, VK_FORMAT_R8G8B8A8_UNORM, both));
    EXPECT_FALSE(blit_allowed(VK_FORMAT_R8G8B8A8_UNORM, both, VK_FORMAT_R8G8B8A8_UNORM,
                              VK_FORMAT_FEATURE_BLIT_SRC_BIT));
    EXPECT_FALSE(blit_allowed(VK_FORMAT_D16_UNORM, both, VK_FORMAT_D32_SFLOAT, both));
    EXPECT_TRUE(blit_allowed(VK_FORMAT_D16_UNORM, both, VK_FORMAT_D16_UNORM, both));
    EXPECT_EQ(filter_for_features(VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT), VK_FILTER_LINEAR);
    EXPECT_EQ(filter_for_features(VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT), VK_FILTER_NEAREST);
}

TEST(ShaderFiles, MetaLinesInFileOrderAndASignature) {
    const ShaderMeta m = parse_shader_meta("ubo 1 4\nsampler 0 1\nfoo 9\ninput 3\n");
    ASSERT_EQ(m.uniform_blocks.size(), 1u);
    EXPECT_EQ(m.uniform_blocks[0], std::make_pair(1u, 4u));
    ASSERT_EQ(m.samplers.size(), 1u);
    EXPECT_EQ(m.samplers[0], std::make_pair(0u, 1u));
    EXPECT_EQ(m.inputs, std::vector<uint32_t>{3});
    EXPECT_EQ(set_layout_signature(m), "u1s0");
    EXPECT_EQ(set_layout_signature(parse_shader_meta("ubo 0 1 ubo 1 2 sampler 0 0")), "u0u1s0");
    // A line cut after its first number appends nothing, and reading ends there.
    const ShaderMeta cut = parse_shader_meta("input 2\nubo 5");
    EXPECT_TRUE(cut.uniform_blocks.empty());
    EXPECT_EQ(cut.inputs, std::vector<uint32_t>{2});
    EXPECT_TRUE(parse_shader_meta("ubo x 1 input 4").inputs.empty());
    // Whole as written: every line ended, each known line with exactly its numbers; lines of
    // other words are passed over.
    EXPECT_TRUE(shader_meta_is_whole(""));
    EXPECT_TRUE(shader_meta_is_whole("ubo 1 4\nsampler 0 1\nfoo 9\ninput 3\n"));
    for (const char* damaged : {"input 2\nubo 5", "input 2\nubo 5\n", "ubo 1 4 2\n", "input 4294967296\n"})
        EXPECT_FALSE(shader_meta_is_whole(damaged)) << damaged;
    EXPECT_FALSE(shader_meta_is_whole(std::string("input 3\n\0\n", 10)));
}

// The check calls a description whole exactly when the parse reads it to its end: what
// the parse takes is what the check looked at.
TEST(ShaderFiles, CheckAndParseReadDescriptionsAlike) {
    const struct {
        std::string text;
        bool whole;
    } cases[] = {
        {"ubo 1 4\nsampler 0 1\nfoo 9\ninput 3\n", true},
        {"x ubo 5\n", false},     // a known word after an unknown one is read as an item
        {"x ubo 1 2\n", true},    // ... and its numbers checked
        {"x ubo 1 -2\n", false},  // not a decimal u32
        {"ubo 1 -4\n", false},
        {"ubo 1 +4\n", false},
        {"ubo 1 0x10\n", false},
        {"ubo 1 4 2\n", false},  // more numbers than the item has
        {"5\n", false},          // a number before any item
        {"ubo 1\n4\n", true},    // white space is white space
        {"ubo 1 4 sampler 0 1\n", true},
        {"input 3\r\n", true},
        {"sampler 0\n", false},
        {"input\n", false},
        {"input 4294967296\n", false},
        {"input 4294967295\n", true},
        {std::string("input 3\n\0\n", 10), false},
        {std::string("input 3\n\0\0\0\0", 12), false},  // zeroes never written over
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shader_meta_is_whole(c.text), c.whole) << c.text;
        // The parse read to the end when a line put after the text is read too.
        const ShaderMeta more = parse_shader_meta(c.text + "input 4095\n");
        const bool read_to_end = !more.inputs.empty() && more.inputs.back() == 4095;
        EXPECT_EQ(read_to_end, c.whole) << c.text;
    }
    EXPECT_EQ(parse_shader_meta("x ubo 1 2\n").uniform_blocks,
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}}));
    EXPECT_EQ(parse_shader_meta("ubo 1\n4\n").uniform_blocks,
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}}));
    EXPECT_TRUE(parse_shader_meta("x ubo 1 -2\n").uniform_blocks.empty());
}

namespace {

// A minimal module: header, one uniform variable decorated set 1 binding 2, a function end.
std::vector<uint8_t> module_bytes(bool uniform_buffer, uint32_t set, uint32_t binding) {
    const uint32_t words[] = {0x07230203,
                              0x00010500,
                              0,
                              10,
                              0,
                              (4u << 16) | 71,
                              5,
                              34,
                              set,  // OpDecorate %5 DescriptorSet
                              (4u << 16) | 71,
                              5,
                              33,
                              binding,
                              (4u << 16) | 59,
                              4,
                              5,
                              uniform_buffer ? 2u : 0u,  // OpVariable %4 %5 storage
                              (1u << 16) | 56};
    std::vector<uint8_t> bytes(sizeof(words));
    std::memcpy(bytes.data(), words, sizeof(words));
    return bytes;
}

}  // namespace

TEST(ShaderFiles, TruncatedOrForeignModulesAreRejected) {
    std::vector<SpirvBinding> bindings;
    std::vector<uint8_t> good = module_bytes(true, 1, 2);
    ASSERT_TRUE(check_spirv(good, &bindings));
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].set, 1u);
    EXPECT_EQ(bindings[0].binding, 2u);
    EXPECT_TRUE(bindings[0].uniform_buffer);
    for (size_t cut : {size_t(0), size_t(3), size_t(19), good.size() - 4, good.size() - 2}) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(check_spirv(part, nullptr)) << cut;
    }
    std::vector<uint8_t> text(64, 'a');
    EXPECT_FALSE(check_spirv(text, nullptr));
    std::vector<uint8_t> long_count = good;
    long_count[22] = 0x40;  // the first instruction claims more words than the file has
    EXPECT_FALSE(check_spirv(long_count, nullptr));
}

namespace {

// A module with an entry point, its function and a call in it; with `at`, the instruction
// that starts at that word is replaced by `replacement`.
std::vector<uint8_t> module_with_call(size_t at = 0, std::vector<uint32_t> replacement = {}) {
    std::vector<uint32_t> words = {
        0x07230203,      0x00010000, 0,  10,         0,  // header
        (5u << 16) | 15, 0,          1,  0x6E69616D, 0,  // OpEntryPoint Vertex %1 "main"
        (3u << 16) | 71, 5,          2,                  // OpDecorate %5 Block: no literal
        (4u << 16) | 71, 7,          33, 0,              // OpDecorate %7 Binding 0
        (4u << 16) | 59, 6,          7,  2,              // OpVariable %6 %7 Uniform
        (5u << 16) | 54, 2,          1,  0,          3,  // OpFunction %2 %1 None %3
        (4u << 16) | 57, 2,          4,  1,              // OpFunctionCall %2 %4 %1
        (1u << 16) | 56,                                 // OpFunctionEnd
    };
    if (at) {
        const size_t count = words[at] >> 16;
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(at),
                    words.begin() + static_cast<std::ptrdiff_t>(at + count));
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), replacement.begin(), replacement.end());
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace

TEST(ShaderFiles, InstructionsShorterThanTheirOperandsAreRejected) {
    std::vector<SpirvBinding> bindings;
    ASSERT_TRUE(check_spirv(module_with_call(), &bindings));
    ASSERT_EQ(bindings.size(), 1u);
    const struct {
        const char* what;
        size_t at;
        std::vector<uint32_t> words;
    } cases[] = {
        {"call of 1 word", 26, {(1u << 16) | 57}},
        {"call of 3 words", 26, {(3u << 16) | 57, 2, 4}},
        {"entry point of 3 words", 5, {(3u << 16) | 15, 0, 1}},
        {"function of 4 words", 21, {(4u << 16) | 54, 2, 1, 0}},
        {"function of 3 words", 21, {(3u << 16) | 54, 2, 1}},
        {"variable of 3 words", 17, {(3u << 16) | 59, 6, 7}},
        {"binding decoration of 3 words", 13, {(3u << 16) | 71, 7, 33}},
        {"decoration of 2 words", 10, {(2u << 16) | 71, 5}},
    };
    for (const auto& c : cases) EXPECT_FALSE(check_spirv(module_with_call(c.at, c.words), nullptr)) << c.what;
    // A call with arguments is longer than its fixed operands.
    EXPECT_TRUE(check_spirv(module_with_call(26, {(5u << 16) | 57, 2, 4, 1, 6}), nullptr));
    // A call naming a function the module does not define is refused as before.
    EXPECT_FALSE(check_spirv(module_with_call(26, {(4u << 16) | 57, 2, 4, 9}), nullptr));
}

TEST(ShaderFiles, DescriptionMustDeclareEveryBindingOfTheModule) {
    const std::vector<SpirvBinding> ubo1{{1, 1, true}}, sampler0{{1, 32, false}};
    EXPECT_TRUE(meta_covers_module(parse_shader_meta("ubo 1 4"), ubo1, 1));
    EXPECT_FALSE(meta_covers_module(parse_shader_meta("ubo 1 4"), ubo1, 0));  // another stage's set
    EXPECT_FALSE(meta_covers_module(parse_shader_meta(""), ubo1, 1));
    EXPECT_FALSE(meta_covers_module(parse_shader_meta("sampler 1 1"), ubo1, 1));
    EXPECT_TRUE(meta_covers_module(parse_shader_meta("sampler 0 1"), sampler0, 1));
    EXPECT_FALSE(meta_covers_module(parse_shader_meta("ubo 0 1"), sampler0, 1));
    EXPECT_FALSE(meta_covers_module(parse_shader_meta("ubo 1 4 ubo 1 4"), ubo1, 1));  // one binding twice
    EXPECT_FALSE(meta_covers_module(parse_shader_meta("ubo 40 1"), {}, 1));  // collides with samplers
    EXPECT_TRUE(meta_covers_module(parse_shader_meta(""), {}, 2));
    // A vertex shader's inputs are declared too; other stages' inputs are varyings.
    EXPECT_TRUE(meta_covers_module(parse_shader_meta("input 3\ninput 5\n"), {}, 0, {5, 3}));
    EXPECT_FALSE(meta_covers_module(parse_shader_meta("input 5\n"), {}, 0, {5, 3}));
    EXPECT_FALSE(meta_covers_module(parse_shader_meta(""), {}, 0, {0}));
    EXPECT_TRUE(meta_covers_module(parse_shader_meta(""), {}, 1, {0}));
}

TEST(ShaderFiles, UniformRangesAreCappedAtTheDeviceMaximum) {
    EXPECT_EQ(uniform_buffer_range(4, 65536), 64u);
    EXPECT_EQ(uniform_buffer_range(4096, 65536), 65536u);
    EXPECT_EQ(uniform_buffer_range(0xFFFFFFFFu, 16384), 16384u);
}

TEST(RendererEnv, DebugFlagsAndRenderScaleAsTheirParsingRulesRead) {
    EXPECT_EQ(read_renderer_env().render_scale, 1.0f);
    EXPECT_EQ(read_renderer_env().debug_flags, 0u);
    struct Scale {
        const char* text;
        float scale;
    } scales[] = {{"8", 4.0f}, {"0.1", 0.25f}, {"abc", 0.25f}, {"", 0.25f}, {"1.5", 1.5f}, {"nan", 0.25f}};
    for (const Scale& s : scales) {
        setenv("TNRX_RENDER_SCALE", s.text, 1);
        EXPECT_EQ(read_renderer_env().render_scale, s.scale) << s.text;
    }
    struct Debug {
        const char* text;
        uint32_t flags;
    } debugs[] = {
        {"0x3", 3}, {"010", 8}, {"12abc", 12}, {"4294967297", 0xFFFFFFFF}, {"0x100000001", 0xFFFFFFFF}};
    for (const Debug& d : debugs) {
        setenv("TNRX_RENDER_DEBUG", d.text, 1);
        EXPECT_EQ(read_renderer_env().debug_flags, d.flags) << d.text;
    }
}
