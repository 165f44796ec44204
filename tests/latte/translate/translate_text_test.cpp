// The texts the translator writes: masks and loops, clause order, operands and
// literals, declarations the renderer binds, and the .meta description.
#include <gtest/gtest.h>

#include "tests/latte/translate/translate_test_util.h"

namespace tnrx::latte {
namespace {

using test::translate_text;

// The text after "void main() {".
std::string main_of(const TranslatedShader& t) {
    // Returns an empty string when there is no main, as for a failed translation. Tests check
    // t.errors first, because an EXPECT_FALSE on an empty text would pass without proving
    // anything.
    const auto at = t.glsl.find("void main() {\n");
    // 14 is the length of the searched line, "void main() {" plus its newline, so the result
    // starts at the first line of the body. Change both together.
    return at == std::string::npos ? "" : t.glsl.substr(at + 14);
}

// A plain substring match in which indents and line breaks count. Most expectations span several
// lines, so they also pin the order of the statements and that nothing stands between them.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Follows the execution masks through three shapes: clauses that push, invert and pop by
// themselves, separate PUSH, ELSE and POP instructions, and a loop left through its mask. Each
// mask m1 belongs to stack depth 1 and is derived from m0, the mask of the depth around it.
TEST(TranslateText, PredicateMasksElseAndLoops) {
    TranslatedShader t = translate_text(
        ".pixel\nALU_PUSH_BEFORE\n    x: MOV R1.x, ONE\nALU_ELSE_AFTER\n    y: MOV R1.y, ONE\n"
        "ALU_POP_AFTER\n    z: MOV R1.z, ONE\nJUMP addr=4\nEXPORT_DONE R1 type=pixel eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    std::string m = main_of(t);
    // m1 starts false and takes its value from m0 at the push, so the clause under it runs exactly
    // where the code around it ran.
    EXPECT_TRUE(has(m,
                    "    bool m0 = true;\n    bool m1 = false;\n    o0 = vec4(0.0);\n"
                    "    m1 = m0;\n    if (m1) {  // CF 0 ALU_PUSH_BEFORE\n"));
    EXPECT_TRUE(has(m, "    if (m1) {  // CF 1 ALU_ELSE_AFTER\n"));
    // The else mask is m0 && !m1: it holds where the outer code was active and the first branch
    // was not. Testing !m1 alone would wake pixels that were already inactive outside the branch.
    EXPECT_TRUE(has(m, "    }\n    m1 = m0 && !m1;\n    if (m1) {  // CF 2 ALU_POP_AFTER\n"));
    EXPECT_TRUE(has(m,
                    "    o0 = intBitsToFloat(ivec4(R1.x, R1.y, R1.z, R1.w));\n"
                    "    if (!alpha_pass(o0.a)) demote;\n}\n"));
    // The jump at CF 3 goes to the instruction that follows it, and it leaves no trace in the
    // text. exec_next is absent as well, because no instruction here updates the execution mask.
    EXPECT_FALSE(has(m, "JUMP"));
    EXPECT_FALSE(has(m, "exec_next"));

    t = translate_text(
        ".vertex\nPUSH\nALU\n    x: MOV R1.x, ONE\nELSE addr=5 pop_count=1\nALU\n"
        "    y: MOV R1.y, ONE\nPOP pop_count=1\nNOP eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    m = main_of(t);
    EXPECT_TRUE(has(m, "    m1 = m0;\n    if (m1) {  // CF 1 ALU\n"));
    // A separate ELSE writes the same mask formula as ALU_ELSE_AFTER, but with its own CF comment,
    // since no clause carries it.
    EXPECT_TRUE(has(m, "    }\n    m1 = m0 && !m1;  // CF 2 ELSE\n    if (m1) {  // CF 3 ALU\n"));

    t = translate_text(
        ".vertex\nLOOP_START_DX10\nALU_BREAK\n    x: PRED_SETE R1.x, R0.x, ONE update_exec_mask\n"
        "LOOP_END\nNOP eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    m = main_of(t);
    // The loop condition holds both a bound of 4096 rounds and the mask, so a loop whose mask
    // stays true still ends. The predicate goes into exec_next first and reaches m1 only after the
    // clause, so the rest of the clause still runs under the old mask. PRED_SETE writes 0.0 when
    // its operands are equal, the reverse of the mask it sets.
    EXPECT_TRUE(has(m,
                    "    m1 = m0;\n    for (int it = 0; it < 4096 && m1; ++it) {  // CF 0 LOOP_START_DX10\n"
                    "        if (m1) {  // CF 1 ALU_BREAK\n            bool exec_next = true;\n"
                    "            {\n"
                    "                exec_next = (intBitsToFloat(R0.x) == 1.0);\n"
                    "                int rx = floatBitsToInt((intBitsToFloat(R0.x) == 1.0) ? 0.0 : 1.0);\n"
                    "                R1.x = rx;\n                PV.x = rx;\n            }\n"
                    "            m1 = exec_next;\n        }\n        if (!m1) break;\n    }\n"));
}

TEST(TranslateText, GroupsReadBeforeTheyWrite) {
    // x and t swap R1.x and R2.x; z writes nothing but still sets PV.z.
    const TranslatedShader t = translate_text(
        ".vertex\nALU\n    x: MOV R2.x, R1.x | t: MOV R1.x, R2.x | z: ADD R3.z, PV.x, PS nowrite\n"
        "    x: NOP R0.x\nNOP eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    // All results of a group go into temporaries before any register changes, which is what makes
    // the swap work. PV and PS are also written last, so slot z still reads the values of the
    // group before. The final NOP group leaves an empty block.
    EXPECT_TRUE(has(main_of(t),
                    "        {\n            int rx = R1.x;\n"
                    "            int rz = floatBitsToInt(intBitsToFloat(PV.x) + intBitsToFloat(PS));\n"
                    "            int rt = R2.x;\n"
                    "            R2.x = rx;\n            R1.x = rt;\n            PV.x = rx;\n"
                    "            PV.z = rz;\n            PS = rt;\n        }\n        {\n        }\n"))
        << main_of(t);
}

TEST(TranslateText, OperandsAndLiterals) {
    // The lowest int is built by a subtraction because its magnitude, 2147483648, does not fit a
    // signed 32-bit int.
    EXPECT_EQ(int_literal(0x80000000u), "(-2147483647 - 1)");
    EXPECT_EQ(int_literal(7), "7");
    EXPECT_EQ(int_literal(static_cast<uint32_t>(-9)), "-9");
    // The form changes between 9 and 10: single digits of either sign are decimal, and 10 and -10
    // are hexadecimal, the negative one as its two's complement bits.
    EXPECT_EQ(int_literal(10), "0xA");
    EXPECT_EQ(int_literal(static_cast<uint32_t>(-10)), "0xFFFFFFF6");
    // kcache0=3:1:2 locks uniform buffer 3 from bank 2. A bank holds 16 vec4, so KC0[5] becomes
    // element 2 * 16 + 5 = 37 and the array needs 38 elements, the size also given in the .meta
    // text.
    const TranslatedShader t = translate_text(
        ".vertex\nALU kcache0=3:1:2\n"
        "    x: ADD R1.x, L.x, L.y | y: ADD R1.y, L.z, -L.w | LIT 0x80000000 0x7F800000 1e20 -2.5\n"
        "    x: MUL R1.x, L.x, KC0[5].y omod=3 clamp | y: SETE_DX10 R1.y, ZERO, HALF |\n"
        "    z: LSHR_INT R1.z, R1.x, ONE_INT | w: ASHR_INT R1.w, R1.x, MINUS_ONE_INT | LIT 0x00000001\n"
        "    x: CNDE R2.x, R1.x, R1.y, L.x | y: CNDGT R2.y, R1.x, R1.y, R1.z clamp | LIT 7\n"
        "NOP eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    const std::string m = main_of(t);
    // 0x80000000 is the bit pattern of -0.0 and keeps its sign in the text. Infinity has no GLSL
    // literal, so it is passed as its bits, 0x7F800000 = 2139095040.
    EXPECT_TRUE(has(m, "int rx = floatBitsToInt(-0.0 + intBitsToFloat(2139095040));"));
    // The brackets matter for a negated negative literal: without them two minus signs would join
    // into a decrement operator.
    EXPECT_TRUE(has(m, "int ry = floatBitsToInt(1.00000002e+20 + -(-2.5));")) << m;
    // The output modifier scales the product first and the clamp is applied to the scaled value.
    // The literal 1 used as a float operand is the bit pattern 1, not the number 1.0.
    EXPECT_TRUE(has(m,
                    "int rx = floatBitsToInt(clamp((mul_l(intBitsToFloat(1), intBitsToFloat(ub3.d[37].y))) * "
                    "0.5, 0.0, 1.0));"))
        << m;
    EXPECT_TRUE(has(m, "int ry = (0.0 == 0.5) ? -1 : 0;"));
    // Shift counts are masked to five bits, because GLSL leaves shifts of 32 or more undefined.
    // LSHR goes through uint to shift in zeros; ASHR stays on int to keep the sign, here by -1 &
    // 31 = 31.
    EXPECT_TRUE(has(m, "int rz = int(uint(R1.x) >> uint(1 & 31));"));
    EXPECT_TRUE(has(m, "int rw = R1.x >> (-1 & 31);"));
    // Without a modifier CNDE selects between the raw integer registers, so any bit pattern passes
    // unchanged. The clamped CNDGT below has to convert to float first.
    EXPECT_TRUE(has(m, "int rx = (intBitsToFloat(R1.x) == 0.0) ? R1.y : 7;"));
    EXPECT_TRUE(has(m,
                    "int ry = floatBitsToInt(clamp((intBitsToFloat(R1.x) > 0.0) ? intBitsToFloat(R1.y) : "
                    "intBitsToFloat(R1.z), 0.0, 1.0));"));
    EXPECT_TRUE(has(t.glsl, "layout(std140, set = 0, binding = 3) uniform UB3 { ivec4 d[38]; } ub3;  // \n"));
    EXPECT_EQ(t.meta, "ubo 3 38\n");
}

TEST(TranslateText, FetchClausesAndAttributes) {
    // Slot 0 is named twice, by a and later by a2, and the later name ends up in the declaration.
    // Buffer b130 is uniform block 130 - 128 = 2, and its fetch stands between the two samples.
    TranslatedShader t = translate_text(
        ".pixel\n.sampler a 1 0\n.sampler b 4 1\n.sampler a2 1 0\n.uniform_block U 2 100\nTEX\n"
        "    SAMPLE R1.xy01, R1.xy01, t0, s0\n    VTX_FETCH R2.xyz_, R0.y, b130 offset=32\n"
        "    SAMPLE_LB R3.xyzw, R0.xyzw, t1, s1\nEXPORT_DONE R1 type=pixel eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    std::string m = main_of(t);
    // The selects 0 and 1 become constants on both sides: 0.0 and 1.0 in the coordinate, and the
    // raw bits 0 and 0x3F800000 in the integer registers.
    EXPECT_TRUE(has(m,
                    "    if (m0) {  // CF 0 TEX\n        {\n"
                    "            vec4 c = vec4(intBitsToFloat(R1.x), intBitsToFloat(R1.y), 0.0, 1.0);\n"
                    "            ivec4 f = floatBitsToInt(texture(tex0, c.xy));\n"
                    "            R1.x = f.x;\n            R1.y = f.y;\n            R1.z = 0;\n"
                    "            R1.w = 0x3F800000;\n        }\n        {\n"))
        << m;
    EXPECT_TRUE(has(m, "ivec4 f = floatBitsToInt(texture(tex1, cube_dir(c.xyz), c.w));\n"));
    EXPECT_TRUE(has(m,
                    "            ivec4 f = ub2.d[R0.y + 2];\n            R2.x = f.x;\n"
                    "            R2.y = f.y;\n            R2.z = f.z;\n        }\n    }\n"));
    // Both samples are written before the buffer fetch, although the fetch comes second in the
    // source clause.
    EXPECT_LT(m.find("cube_dir"), m.find("ub2.d"));
    EXPECT_TRUE(has(t.glsl, "layout(set = 1, binding = 32) uniform sampler2D tex0;  // a2\n"));
    EXPECT_TRUE(has(t.glsl, "layout(set = 1, binding = 33) uniform samplerCube tex1;  // b\n"));
    // The block is 100 bytes long, and 100 / 16 rounded up gives 7 vec4. The fetch index comes
    // from a register, so the array takes its length from the block.
    EXPECT_TRUE(has(t.glsl, "uniform UB2 { ivec4 d[7]; } ub2;  // U\n"));
    EXPECT_EQ(t.meta, "ubo 2 7\nsampler 0 1\nsampler 1 4\n");

    t = translate_text(".vertex\n.vertex_attribs 0 255 5\nCALL_FS\nNOP eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    m = main_of(t);
    // Attributes fill registers from R1 upwards by their place in the list. The entry 255 is
    // unused and leaves R2 untouched, so the third entry still lands in R3.
    EXPECT_TRUE(has(m, "    R1 = ivec4(a0);\n    R3 = ivec4(a5);\n"));
    EXPECT_FALSE(has(m, "gl_VertexIndex"));
    EXPECT_TRUE(has(t.glsl, "layout(location = 0) in uvec4 a0;\nlayout(location = 5) in uvec4 a5;\n"));
    // The offset of 16 is part of the contract with the renderer: the pipeline layout must give
    // the vertex stage a push-constant range starting there.
    EXPECT_TRUE(
        has(t.glsl,
            "layout(push_constant) uniform PushConstants { layout(offset = 16) float point_size; } pc;\n"));
    EXPECT_EQ(t.meta, "input 0\ninput 5\n");
}

TEST(TranslateText, StageInterfaces) {
    // Pixel inputs: flat wins over linear; the position input comes from gl_FragCoord.
    TranslatedShader t = translate_text(
        ".pixel\n.inputs 0 1 2 3\n.reg 2 0x900\n.reg 5 0x1400\n.reg 6 0x1801\n.reg 8 0x0C03\n"
        "ALU\n    x: ADD R4.x, R0.x, R1.x | y: ADD R4.y, R2.x, R3.x\nEXPORT_DONE R4 type=pixel array_base=61 "
        "eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    EXPECT_TRUE(has(t.glsl,
                    "layout(location = 0) flat in vec4 v0;\n"
                    "layout(location = 1) centroid noperspective in vec4 v1;\n"
                    "layout(location = 2) flat centroid in vec4 v2;\n"));
    // The position takes R2, so the third varying goes to R3 and not to the next free register
    // number in the declarations.
    EXPECT_TRUE(has(t.glsl,
                    "    R0 = floatBitsToInt(v0);\n    R1 = floatBitsToInt(v1);\n"
                    "    R3 = floatBitsToInt(v2);\n    R2 = floatBitsToInt(gl_FragCoord);\n"));
    // Array base 61 on a pixel export means depth, taken from the x component. With no colour
    // output there is nothing for the alpha test to look at.
    EXPECT_TRUE(has(t.glsl, "    gl_FragDepth = intBitsToFloat(R4.x);\n"));
    EXPECT_FALSE(has(t.glsl, "alpha_pass"));

    // An export shader: ring outputs, no varyings, no point size, no default position.
    t = translate_text(
        ".vertex\n.outputs 0\nMEM_RING R1 type=0 array_base=8 burst_count=1 elem_size=3 comp_mask=xz eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    // Ring positions count dwords: array_base 8 is vec4 number 8 / 4 = 2, and burst_count=1 adds
    // the next register at number 3. The mask xz leaves y and w of each output unwritten.
    EXPECT_TRUE(has(t.glsl,
                    "layout(location = 2) out vec4 es2;  // ES->GS ring\n"
                    "layout(location = 3) out vec4 es3;  // ES->GS ring\n"));
    EXPECT_TRUE(has(t.glsl,
                    "        es2.x = intBitsToFloat(R1.x);\n        es2.z = intBitsToFloat(R1.z);\n"
                    "        es3.x = intBitsToFloat(R2.x);\n        es3.z = intBitsToFloat(R2.z);\n"));
    EXPECT_FALSE(has(t.glsl, "point_size"));
    EXPECT_FALSE(has(t.glsl, "out vec4 v"));
    EXPECT_FALSE(has(t.glsl, "gl_Position"));

    // Geometry: max_vertices, GS_ITEMS and the ring array from the emits and item size.
    t = translate_text(
        ".geometry\n.mode 2\n.reg 5 16\n.outputs 4\nEMIT_VERTEX\nEMIT_VERTEX\nEMIT_CUT_VERTEX\n"
        "CUT_VERTEX eop\n.copy\nVTX\n    VTX_FETCH R3.x1_w, R0.x, b159 offset=48\n"
        "EXPORT_DONE R3.xyzw type=param array_base=0 eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    // The two EMIT_VERTEX and the EMIT_CUT_VERTEX give max_vertices = 3; CUT_VERTEX emits nothing
    // and is not counted. The item size of 16 dwords makes 4 vec4 for each vertex, so the ring
    // array holds 3 * 4 = 12.
    EXPECT_TRUE(has(t.glsl,
                    "layout(points) in;\nlayout(points, max_vertices = 3) out;\n"
                    "layout(location = 0) out vec4 v0;\nconst int GS_ITEMS = 4;"));
    EXPECT_TRUE(has(t.glsl, "ivec4 gsr[12];\n"));
    EXPECT_TRUE(has(t.glsl,
                    "void copy_vertex(int base) {\n    ivec4 C3 = ivec4(0);\n"
                    "    C3.x = gsr[base + 3].x;\n    C3.w = gsr[base + 3].w;\n"
                    "    v0 = intBitsToFloat(ivec4(C3.x, C3.y, C3.z, C3.w));\n}\n"));
    // The base advances by GS_ITEMS with each emitted vertex, so the second emit copies items 4 to
    // 7. The counter must grow after copy_vertex has used it.
    EXPECT_TRUE(has(t.glsl,
                    "    if (m0) {  // CF 2 EMIT_CUT_VERTEX\n        copy_vertex(gs_emitted * GS_ITEMS);\n"
                    "        EmitVertex();\n        ++gs_emitted;\n        EndPrimitive();\n    }\n"
                    "    if (m0) {  // CF 3 CUT_VERTEX\n        EndPrimitive();\n    }\n"));

    // A copy export whose selects name no component of its register declares no register.
    t = translate_text(
        ".geometry\n.mode 2\n.reg 5 4\n.outputs 4\nEMIT_VERTEX eop\n.copy\nVTX\n"
        "    VTX_FETCH R3.xyzw, R0.x, b159\nEXPORT R5.0001 type=pos array_base=60\n"
        "EXPORT_DONE R3.xyzw type=param array_base=0 eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    // The assignment to C3.x directly after the declaration of C3 shows that no second register is
    // declared between them.
    EXPECT_TRUE(has(t.glsl, "void copy_vertex(int base) {\n    ivec4 C3 = ivec4(0);\n    C3.x ="));
    EXPECT_TRUE(has(t.glsl, "    gl_Position = intBitsToFloat(ivec4(0, 0, 0, 0x3F800000));\n"));
    EXPECT_FALSE(has(t.glsl, "C5"));
}

// A declaration line longer than any fixed buffer stays whole and compiles.
TEST(TranslateText, LongResourceNamesAreNotCut) {
    // The name is put into both the sampler and the block declaration as a trailing comment.
    // Cutting it could lose the newline and pull the next line into the comment.
    const std::string name(1500, 'n');
    const TranslatedShader t = translate_text(".pixel\n.sampler " + name + " 1 0\n.uniform_block " + name +
                                              " 0 16\nTEX\n    SAMPLE R1.xyzw, R0.xy00, t0, s0\n"
                                              "VTX\n    VTX_FETCH R2.xyzw, R0.x, b128\n"
                                              "EXPORT_DONE R1.xyzw type=pixel eop\n");
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    EXPECT_TRUE(has(t.glsl, "uniform sampler2D tex0;  // " + name + "\n"));
    EXPECT_TRUE(has(t.glsl, "} ub0;  // " + name + "\n"));
    std::string error;
    EXPECT_FALSE(compile_glsl_to_spirv(t.glsl, 1, "long", false, &error).empty()) << error;
}

TEST(TranslateText, SameInputSameText) {
    const char* text =
        ".vertex\n.outputs 0\n.vertex_attribs 0\nCALL_FS\nEXPORT_DONE R1 type=pos array_base=60 eop\n";
    const TranslatedShader a = translate_text(text), b = translate_text(text);
    // Two separate translations of one source must agree byte for byte, so the output may not
    // depend on addresses, hash order or time.
    EXPECT_EQ(a.glsl, b.glsl);
    EXPECT_TRUE(has(a.glsl, "#version 450\n// Latte vertex shader "));
    EXPECT_TRUE(has(a.glsl, ", translated by dededuv-izadi\n\n"));
    // The program uses R1 alone, so R0 must not be filled with the vertex and instance index.
    EXPECT_TRUE(has(a.glsl, "    R0 = ivec4(gl_VertexIndex, 0, 0, gl_InstanceIndex);\n") == false);
}

}  // namespace
}  // namespace tnrx::latte
