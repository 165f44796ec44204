// Shader keys and the varying semantics read from a shader's registers.
#include <gtest/gtest.h>

#include "latte/gfd/gfd_shader.h"
#include "tests/latte/gfd/gfd_fixtures.h"

namespace tnrx::latte {
namespace {

TEST(ShaderKey, FnvOverBigEndianRegistersThenProgram) {
    GfdShader empty;
    EXPECT_EQ(shader_key_hash(empty), 0xcbf29ce484222325ull);
    EXPECT_EQ(shader_key_text(shader_key_hash(empty)), "cbf29ce484222325");

    GfdShader a;
    a.program = {'a'};
    EXPECT_EQ(shader_key_hash(a), 0xaf63dc4c8601ec8cull);  // FNV-1a 64 of "a"

    // The register word 0x61626364 hashes as the bytes "abcd".
    GfdShader regs, bytes;
    regs.regs = {0x61626364};
    bytes.program = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(shader_key_hash(regs), shader_key_hash(bytes));

    // Stage, copy program and tables are not part of the key.
    GfdShader v = test::vertex_fixture(), other = v;
    other.stage = 1;
    other.copy_program = {1};
    other.uniform_blocks.clear();
    other.shader_mode = 9;
    EXPECT_EQ(shader_key_hash(v), shader_key_hash(other));
    other.program.back() ^= 1;
    EXPECT_NE(shader_key_hash(v), shader_key_hash(other));
}

TEST(ShaderKey, TextIsSixteenLowerCaseDigits) {
    EXPECT_EQ(shader_key_text(0x1234), "0000000000001234");
    EXPECT_EQ(shader_key_text(0xFEDCBA9876543210ull), "fedcba9876543210");
}

TEST(Semantics, VertexAndGeometryOutputs) {
    GfdShader v = test::vertex_fixture();
    EXPECT_EQ(vertex_output_semantics(v), (std::vector<int>{0, 1, 2, 3, 4, 255, 255, 255}));
    v.regs[3] = 12;  // more words in use than there are: ten are read
    for (int w = 0; w < 10; ++w) v.regs[4 + w] = 0x01010101u * static_cast<uint32_t>(w);
    const std::vector<int> all = vertex_output_semantics(v);
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(all[39], 9);

    const GfdShader g = test::geometry_fixture();
    EXPECT_EQ(vertex_output_semantics(g), (std::vector<int>{0, 1, 255, 255}));
    EXPECT_TRUE(vertex_output_semantics(test::pixel_fixture()).empty());
}

TEST(Semantics, PixelInputsWithThePositionInput) {
    GfdShader p = test::pixel_fixture();
    // Position enabled at index 1: that entry has no semantic.
    EXPECT_EQ(pixel_input_semantics(p), (std::vector<int>{7, 255, 9}));
    p.regs[2] = 0x100 | (3u << 10);  // index equal to the count changes nothing
    EXPECT_EQ(pixel_input_semantics(p), (std::vector<int>{7, 8, 9}));
    p.regs[2] = 1u << 10;  // index without the enable bit
    EXPECT_EQ(pixel_input_semantics(p), (std::vector<int>{7, 8, 9}));
    p.regs[4] = 40;
    EXPECT_EQ(pixel_input_semantics(p).size(), 32u);
    EXPECT_TRUE(pixel_input_semantics(test::vertex_fixture()).empty());
}

}  // namespace
}  // namespace tnrx::latte
