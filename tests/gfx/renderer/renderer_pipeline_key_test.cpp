// The pipeline key's byte form, the Latte-to-Vulkan tables, and the create info a key
// becomes (checked field by field without a device).
#include "gfx/renderer/pipelines/pipeline_key.h"

#include <gtest/gtest.h>

#include "gfx/renderer/pipelines/graphics_pipeline.h"
#include "gfx/renderer/pipelines/pipeline_tables.h"

using namespace tnrx::gfx;

namespace {

// Checks the way of a pipeline key from its fields to bytes and back, and on to the structures of
// a Vulkan pipeline. The byte tests compare against strings built by hand and rely on lengths that
// follow from the counts in the key; the table tests go through the code translations; the last
// group fills a create info from a key and reads it back. Most cases start from the same
// one-target key and change a few fields, so fields left alone are expected to be zero. No device
// is needed, as the shader and layout handles are made-up values.
std::string bytes_of(const PipelineKey& k) {
    std::string s;
    serialize_pipeline_key(s, k);
    return s;
}

// Appends the low width bytes of v, lowest first, whatever the byte order of the host: 0x1122 in
// two bytes is 22 11.
void put(std::string& s, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) s.push_back(char(v >> (8 * i)));
}

// The baseline: one vertex attribute at location 3 and one blended RGBA8 target, no geometry
// shader, depth format or stencil. Many expected sizes and offsets below rest on these counts, so
// adding an attribute or target here shifts them.
PipelineKey one_target_key() {
    PipelineKey k;
    k.vertex_shader = 0x1122334455667788ull;
    k.pixel_shader = 0x99AABBCCDDEEFF00ull;
    k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    k.vertex_attribute_count = 1;
    k.vertex_locations[0] = 3;
    k.color_count = 1;
    k.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    k.blend_enable[0] = 1;
    // The order is source, destination and operation for colour, then the same three for alpha. 4
    // and 5 are source alpha and one minus source alpha.
    const uint32_t codes[6] = {4, 5, 0, 1, 0, 0};
    std::copy(codes, codes + 6, k.blend_codes[0]);
    k.write_mask[0] = 0xF;
    return k;
}

// These handles are compared and copied but not used as objects. The null third one stands for no
// geometry shader, which is why two stages are expected later.
const VkShaderModule kShaders[3] = {reinterpret_cast<VkShaderModule>(1), reinterpret_cast<VkShaderModule>(2),
                                    VK_NULL_HANDLE};
const VkPipelineLayout kLayout = reinterpret_cast<VkPipelineLayout>(3);
// One flag per colour target, saying whether its format can blend.
const bool kBlendable[8] = {true, true, true, true, true, true, true, true};

}  // namespace

// The size adds up as three 8-byte shader keys (24), six words up to the colour count (24), ten
// words for the target (40), five for depth and the stencil flag (20) and four for rasterization
// (16), in all 124.
TEST(PipelineKeyBytes, FieldsInOrderLittleEndianAsFarAsTheCountsReach) {
    PipelineKey k = one_target_key();
    k.vertex_locations[1] = 99;  // beyond the count: not written
    k.cull_back = 1;
    std::string want;
    put(want, k.vertex_shader, 8);
    put(want, k.pixel_shader, 8);
    put(want, 0, 8);
    // Topology, a zero flag, the vertex and instance attribute counts, the single location 3, then
    // the colour count. Both attribute counts come before any location.
    for (uint32_t v : {uint32_t(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST), 0u, 1u, 0u, 3u, 1u}) put(want, v, 4);
    // The ten words of the one target: format and blend enable first, then the six blend codes,
    // with the write mask last.
    for (uint32_t v : {uint32_t(VK_FORMAT_R8G8B8A8_UNORM), 1u, 4u, 5u, 0u, 1u, 0u, 0u, 0u, 0xFu})
        put(want, v, 4);
    for (uint32_t v : {0u, 0u, 0u, 0u, 0u}) put(want, v, 4);  // depth format .. stencil test
    for (uint32_t v : {0u, 1u, 0u, 0u}) put(want, v, 4);      // cull front, cull back, front face, bias
    EXPECT_EQ(bytes_of(k).size(), 124u);
    EXPECT_EQ(bytes_of(k), want);

    // The serializer adds to the string and leaves what is already there, so a caller reusing a
    // buffer has to clear it first.
    std::string appended = "xy";
    serialize_pipeline_key(appended, k);
    EXPECT_EQ(appended, "xy" + want);
}

// Stencil states that have no effect are left out, so two keys that differ only there give the
// same bytes and can share a pipeline. With the test on, two faces of four words add 32 bytes.
TEST(PipelineKeyBytes, StencilStatesOnlyWithTheStencilTest) {
    PipelineKey a = one_target_key(), b = one_target_key();
    b.front_stencil[0] = 3;
    b.back_stencil[2] = 1;
    EXPECT_EQ(bytes_of(a), bytes_of(b));
    a.stencil_test = b.stencil_test = 1;
    EXPECT_NE(bytes_of(a), bytes_of(b));
    EXPECT_EQ(bytes_of(a).size(), 124u + 32u);
    const std::string s = bytes_of(b);
    // Offset 108 is 24 + 24 + 40 + 20, the end of the stencil flag. The expected string needs its
    // explicit length, as it would otherwise stop at the first zero byte.
    EXPECT_EQ(s.substr(108, 4), std::string("\x03\0\0\0", 4)) << "front compare right after the stencil flag";
}

// The fixed start is 40 bytes: three shader keys and four words. Then come 2 and 3 locations (8
// and 12), the colour count (4), four targets of 40 each (160), depth (20) and rasterization (16).
TEST(PipelineKeyBytes, LengthsFollowTheCountsAndOverLargeCountsEndTheString) {
    PipelineKey k;
    k.vertex_attribute_count = 2;
    k.instance_attribute_count = 3;
    k.color_count = 4;
    EXPECT_EQ(bytes_of(k).size(), 40u + 8 + 12 + 4 + 160 + 20 + 16);
    k.instance_attribute_count = 33;
    // An attribute count of 33 ends the string right after the counts, before any location is read
    // from the arrays.
    EXPECT_EQ(bytes_of(k).size(), 40u);
    k.instance_attribute_count = 3;
    k.color_count = 9;
    // Nine colour targets end it one step later, after the locations and the colour count itself.
    EXPECT_EQ(bytes_of(k).size(), 40u + 8 + 12 + 4);
}

// The key uses both optional parts, a second target and instance attributes, so that a field read
// at the wrong place moves everything after it. Comparing the bytes again covers each field that
// was written.
TEST(PipelineKeyBytes, RecordsReadBackIntoTheSameKeyAndDamagedOnesAreRefused) {
    PipelineKey k = one_target_key();
    k.geometry_shader = 0xABCDEF0123456789ull;
    k.instance_attribute_count = 2;
    k.instance_locations[1] = 12;
    k.color_count = 2;
    k.color_formats[1] = VK_FORMAT_B8G8R8A8_UNORM;
    k.blend_codes[1][5] = 4;
    k.depth_format = VK_FORMAT_D32_SFLOAT_S8_UINT;
    k.stencil_test = 1;
    k.back_stencil[3] = 6;
    k.depth_bias_enable = 1;
    const std::string bytes = bytes_of(k);
    PipelineKey parsed;
    ASSERT_TRUE(parse_pipeline_key(bytes, parsed));
    EXPECT_EQ(bytes_of(parsed), bytes);
    EXPECT_EQ(parsed.back_stencil[3], 6u);
    EXPECT_EQ(parsed.instance_locations[1], 12u);

    PipelineKey no_stencil = one_target_key();
    no_stencil.front_stencil[0] = 5;  // not written, reads back as 0
    ASSERT_TRUE(parse_pipeline_key(bytes_of(no_stencil), parsed));
    EXPECT_EQ(parsed.front_stencil[0], 0u);

    // A record has to be used up exactly: one byte missing and four zero bytes too many are both
    // refused.
    EXPECT_FALSE(parse_pipeline_key(bytes.substr(0, bytes.size() - 1), parsed)) << "short";
    EXPECT_FALSE(parse_pipeline_key(bytes + std::string(4, '\0'), parsed)) << "bytes left over";
    EXPECT_FALSE(parse_pipeline_key("", parsed));
    PipelineKey too_many = one_target_key();
    too_many.color_count = 9;
    // The serializer stops after the bad count, so this record is short as well as out of range;
    // either way it must not become a key.
    EXPECT_FALSE(parse_pipeline_key(bytes_of(too_many), parsed));
    too_many = one_target_key();
    too_many.vertex_attribute_count = 33;
    EXPECT_FALSE(parse_pipeline_key(bytes_of(too_many), parsed));
}

// The position in each array is the code itself. Several codes share a factor, for example 4, 11
// and 17 all give source alpha, so the table cannot be turned round to get the code back.
TEST(PipelineTables, BlendFactorsOperationsAndTopologies) {
    const VkBlendFactor factors[] = {VK_BLEND_FACTOR_ZERO,
                                     VK_BLEND_FACTOR_ONE,
                                     VK_BLEND_FACTOR_SRC_COLOR,
                                     VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
                                     VK_BLEND_FACTOR_SRC_ALPHA,
                                     VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                     VK_BLEND_FACTOR_DST_ALPHA,
                                     VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
                                     VK_BLEND_FACTOR_DST_COLOR,
                                     VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
                                     VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
                                     VK_BLEND_FACTOR_SRC_ALPHA,
                                     VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                     VK_BLEND_FACTOR_CONSTANT_COLOR,
                                     VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
                                     VK_BLEND_FACTOR_SRC_COLOR,
                                     VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
                                     VK_BLEND_FACTOR_SRC_ALPHA,
                                     VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                     VK_BLEND_FACTOR_CONSTANT_ALPHA,
                                     VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,
                                     VK_BLEND_FACTOR_ONE,
                                     VK_BLEND_FACTOR_ONE};
    for (uint32_t code = 0; code < std::size(factors); ++code)
        EXPECT_EQ(latte_blend_factor(code), factors[code]) << code;
    // Codes past the table give ONE, as 21 and 22 do, instead of reading outside it.
    EXPECT_EQ(latte_blend_factor(0xFFFFFFFFu), VK_BLEND_FACTOR_ONE);

    const VkBlendOp ops[] = {
        VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX, VK_BLEND_OP_REVERSE_SUBTRACT,
        VK_BLEND_OP_ADD, VK_BLEND_OP_ADD,      VK_BLEND_OP_ADD};
    for (uint32_t code = 0; code < std::size(ops); ++code) EXPECT_EQ(latte_blend_op(code), ops[code]) << code;

    // Modes 0x11, 0x13 and 0x14 come out as triangle lists, so their indices must have been
    // expanded by then. Unknown modes such as 0 and 99 fall back to the triangle list too.
    const std::pair<uint32_t, VkPrimitiveTopology> modes[] = {
        {1, VK_PRIMITIVE_TOPOLOGY_POINT_LIST},       {2, VK_PRIMITIVE_TOPOLOGY_LINE_LIST},
        {3, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP},       {4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST},
        {5, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN},     {6, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP},
        {0x11, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST}, {0x12, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP},
        {0x13, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST}, {0x14, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST},
        {0, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST},    {99, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST},
    };
    for (const auto& [mode, topology] : modes) EXPECT_EQ(gx2_topology(mode), topology) << mode;
}

// Three targets show the separate reasons for blending to be off: target 0 blends, target 1 has no
// format, and target 2 has a format that cannot blend. The write mask of target 2 is cut from 0x31
// to 1.
TEST(PipelineCreateInfo, BlendingFollowsFormatEnableDebugFlagAndFormatFeatures) {
    PipelineKey k = one_target_key();
    k.color_count = 3;
    k.color_formats[1] = 0;  // no target: blending off and nothing written whatever it says
    k.blend_enable[1] = 1;
    k.write_mask[1] = 0xF;
    k.color_formats[2] = VK_FORMAT_R32_UINT;
    k.blend_enable[2] = 1;
    k.write_mask[2] = 0x31;  // only the low four bits count
    k.separate_alpha[0] = 1;
    k.blend_codes[0][3] = 1;
    k.blend_codes[0][4] = 7;
    k.blend_codes[0][5] = 4;
    // The flags not listed are false by the rules of aggregate initialization.
    const bool blendable[8] = {true, true, false};
    GraphicsPipelineState s;
    ASSERT_TRUE(fill_graphics_pipeline(s, k, kLayout, kShaders, 0, blendable));
    ASSERT_EQ(s.blend.attachmentCount, 3u);
    const VkPipelineColorBlendAttachmentState& t0 = s.blend_attachments[0];
    EXPECT_TRUE(t0.blendEnable);
    EXPECT_EQ(t0.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(t0.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(t0.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    // Code 7 is one minus destination alpha, and operation 4 is the reverse subtraction checked
    // next.
    EXPECT_EQ(t0.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(t0.alphaBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_FALSE(s.blend_attachments[1].blendEnable);
    EXPECT_EQ(s.blend_attachments[1].colorWriteMask, 0u);
    EXPECT_FALSE(s.blend_attachments[2].blendEnable) << "the format cannot blend";
    EXPECT_EQ(s.blend_attachments[2].colorWriteMask, 1u);
    // The target without a format still takes a slot, so target 2 keeps its number 2 for the
    // shader's outputs.
    EXPECT_EQ(s.rendering.colorAttachmentCount, 3u);
    EXPECT_EQ(s.color_formats[1], VK_FORMAT_UNDEFINED);

    // The alpha codes 1, 7 and 4 stay in the key but are ignored, so alpha gets the colour factors
    // 4 and 5 and operation 0.
    k.separate_alpha[0] = 0;  // the colour codes serve for alpha too
    GraphicsPipelineState same_alpha;
    ASSERT_TRUE(fill_graphics_pipeline(same_alpha, k, kLayout, kShaders, 0, blendable));
    EXPECT_EQ(same_alpha.blend_attachments[0].srcAlphaBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(same_alpha.blend_attachments[0].alphaBlendOp, VK_BLEND_OP_ADD);

    GraphicsPipelineState debug;
    // The debug flag overrides the key's own enable, which is still 1 here.
    ASSERT_TRUE(fill_graphics_pipeline(debug, k, kLayout, kShaders, kDebugNoBlending, blendable));
    EXPECT_FALSE(debug.blend_attachments[0].blendEnable);
}

TEST(PipelineCreateInfo, DepthStencilCullingRestartAndDynamicState) {
    // Each case changes the baseline key and then looks at the result. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*edit)(PipelineKey&);
        void (*check)(const GraphicsPipelineState&);
    };
    const Case cases[] = {
        {"depth test without a depth format is off", [](PipelineKey& k) { k.depth_test = k.depth_write = 1; },
         [](const GraphicsPipelineState& s) {
             EXPECT_FALSE(s.depth_stencil.depthTestEnable);
             EXPECT_FALSE(s.depth_stencil.depthWriteEnable);
         }},
        {"depth with a combined format, compare masked to three bits",
         [](PipelineKey& k) {
             k.depth_format = VK_FORMAT_D24_UNORM_S8_UINT;
             k.depth_test = 1;
             // 11 has a bit above the low three; masked it is 11 & 7 = 3, less or equal.
             k.depth_compare = 8 + 3;
             k.stencil_test = 1;
             // The order is compare, pass, depth fail, fail. The front values all differ, so two
             // operations swapped in the translation would show.
             const uint32_t front[4] = {7, 2, 1, 3}, back[4] = {1, 0, 0, 0};
             std::copy(front, front + 4, k.front_stencil);
             std::copy(back, back + 4, k.back_stencil);
         },
         [](const GraphicsPipelineState& s) {
             EXPECT_TRUE(s.depth_stencil.depthTestEnable);
             EXPECT_FALSE(s.depth_stencil.depthWriteEnable);
             EXPECT_EQ(s.depth_stencil.depthCompareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
             EXPECT_TRUE(s.depth_stencil.stencilTestEnable);
             EXPECT_EQ(s.depth_stencil.front.compareOp, VK_COMPARE_OP_ALWAYS);
             EXPECT_EQ(s.depth_stencil.front.passOp, VK_STENCIL_OP_REPLACE);
             EXPECT_EQ(s.depth_stencil.front.depthFailOp, VK_STENCIL_OP_ZERO);
             EXPECT_EQ(s.depth_stencil.front.failOp, VK_STENCIL_OP_INCREMENT_AND_CLAMP);
             EXPECT_EQ(s.depth_stencil.back.compareOp, VK_COMPARE_OP_LESS);
             EXPECT_EQ(s.rendering.depthAttachmentFormat, VK_FORMAT_D24_UNORM_S8_UINT);
             // A combined format has to be named for both attachments, whereas the depth-only one
             // in the next case leaves stencil undefined.
             EXPECT_EQ(s.rendering.stencilAttachmentFormat, VK_FORMAT_D24_UNORM_S8_UINT);
         }},
        {"a depth-only format has no stencil format",
         [](PipelineKey& k) { k.depth_format = VK_FORMAT_D32_SFLOAT; },
         [](const GraphicsPipelineState& s) {
             EXPECT_EQ(s.rendering.stencilAttachmentFormat, VK_FORMAT_UNDEFINED);
         }},
        {"cull both, clockwise, depth bias dynamic",
         [](PipelineKey& k) {
             k.cull_front = k.cull_back = k.front_face_clockwise = k.depth_bias_enable = 1;
         },
         [](const GraphicsPipelineState& s) {
             EXPECT_EQ(s.rasterization.cullMode, VkCullModeFlags(VK_CULL_MODE_FRONT_AND_BACK));
             EXPECT_EQ(s.rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
             EXPECT_TRUE(s.rasterization.depthBiasEnable);
             // Depth bias comes seventh, after the six states that are there regardless, so
             // leaving it out needs only a smaller count.
             ASSERT_EQ(s.dynamic.dynamicStateCount, 7u);
             EXPECT_EQ(s.dynamic_states[6], VK_DYNAMIC_STATE_DEPTH_BIAS);
         }},
        {"no bias: six dynamic states, counter-clockwise, no culling", [](PipelineKey&) {},
         [](const GraphicsPipelineState& s) {
             EXPECT_EQ(s.dynamic.dynamicStateCount, 6u);
             EXPECT_EQ(s.rasterization.cullMode, VkCullModeFlags(VK_CULL_MODE_NONE));
             EXPECT_EQ(s.rasterization.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
             // This matches the index side, where restarts are removed from list topologies and
             // kept for strips and fans.
             EXPECT_FALSE(s.input_assembly.primitiveRestartEnable) << "lists do not restart";
             EXPECT_EQ(s.viewport.pNext, nullptr);
         }},
        {"strips restart", [](PipelineKey& k) { k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; },
         [](const GraphicsPipelineState& s) { EXPECT_TRUE(s.input_assembly.primitiveRestartEnable); }},
        {"fans restart", [](PipelineKey& k) { k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN; },
         [](const GraphicsPipelineState& s) { EXPECT_TRUE(s.input_assembly.primitiveRestartEnable); }},
        {"negative one to one chains depth clip control", [](PipelineKey& k) { k.negative_one_to_one = 1; },
         [](const GraphicsPipelineState& s) {
             // The chain points into the state object itself, so a copied or moved state would
             // still refer to the old one. It has to stay in place until the pipeline has been
             // created.
             ASSERT_EQ(s.viewport.pNext, &s.depth_clip);
             EXPECT_TRUE(s.depth_clip.negativeOneToOne);
         }},
        {"vertex and instance bindings, attributes at their locations",
         [](PipelineKey& k) {
             // Attributes are 16 bytes each, packed in order: two per vertex give a stride of 32
             // with the second at offset 16. The instance attribute has a binding of its own, so
             // its offset starts at 0 again.
             k.vertex_attribute_count = 2;
             k.vertex_locations[1] = 7;
             k.instance_attribute_count = 1;
             k.instance_locations[0] = 9;
         },
         [](const GraphicsPipelineState& s) {
             ASSERT_EQ(s.vertex_input.vertexBindingDescriptionCount, 2u);
             EXPECT_EQ(s.bindings[0].stride, 32u);
             EXPECT_EQ(s.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
             EXPECT_EQ(s.bindings[1].binding, 1u);
             EXPECT_EQ(s.bindings[1].stride, 16u);
             EXPECT_EQ(s.bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
             ASSERT_EQ(s.vertex_input.vertexAttributeDescriptionCount, 3u);
             EXPECT_EQ(s.attributes[1].location, 7u);
             EXPECT_EQ(s.attributes[1].offset, 16u);
             EXPECT_EQ(s.attributes[2].location, 9u);
             EXPECT_EQ(s.attributes[2].binding, 1u);
             EXPECT_EQ(s.attributes[2].offset, 0u);
             EXPECT_EQ(s.attributes[2].format, VK_FORMAT_R32G32B32A32_UINT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipelineKey k = one_target_key();
        c.edit(k);
        GraphicsPipelineState s;
        ASSERT_TRUE(fill_graphics_pipeline(s, k, kLayout, kShaders, 0, kBlendable));
        EXPECT_EQ(s.info.stageCount, 2u);
        EXPECT_EQ(s.info.layout, kLayout);
        // A failed ASSERT inside a check leaves that lambda alone, so the remaining cases still
        // run; the trace names the case it came from.
        c.check(s);
    }
}

// Keys can come from stored bytes, so values are checked before they serve as an index or an enum.
// A ninth target would already read past the eight blendable flags.
TEST(PipelineCreateInfo, DamagedKeysAreRefused) {
    void (*const edits[])(PipelineKey&) = {
        [](PipelineKey& k) { k.vertex_attribute_count = 33; },
        [](PipelineKey& k) { k.color_count = 9; },
        [](PipelineKey& k) { k.topology = 77; },
        [](PipelineKey& k) {
            // The stencil test is switched on so that the states count; 8 is one past the highest
            // stencil operation, 7.
            k.stencil_test = 1;
            k.back_stencil[1] = 8;
        },
    };
    for (auto edit : edits) {
        PipelineKey k = one_target_key();
        edit(k);
        GraphicsPipelineState s;
        EXPECT_FALSE(fill_graphics_pipeline(s, k, kLayout, kShaders, 0, kBlendable));
    }
}
