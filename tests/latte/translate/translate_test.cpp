// The translator over assembled programs: every good program compiles and validates,
// each error text is reached, and the texts the renderer and the builder rely on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/fixtures/temp_folder.h"
#include "tests/latte/translate/translate_programs.h"
#include "tests/latte/translate/translate_test_util.h"

namespace tnrx::latte {
namespace {

using test::translate;
using test::translate_text;

// Passes when the text declares masks m0 to max and stops there, so it pins the exact number of
// masks. With max = 2 it needs m0, m1 and m2 and rejects a text that also declares m3. The match
// includes the four-space indent and the " = " of the declaration.
bool has_masks(const std::string& glsl, int max) {
    for (int d = 0; d <= max; ++d)
        if (glsl.find("    bool m" + std::to_string(d) + " = ") == std::string::npos) return false;
    return glsl.find("    bool m" + std::to_string(max + 1) + " = ") == std::string::npos;
}

// Runs the spirv-val tool on a module through the shell and hands its messages back in *output.
// Both output streams go to one file in the temporary folder, which has to be read before dir goes
// out of scope.
bool spirv_val(const std::vector<uint32_t>& spirv, std::string* output) {
    TempFolder dir;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command below opens the file. The size is counted in bytes, four for each SPIR-V word.
    std::ofstream(dir / "m.spv", std::ios::binary)
        .write(reinterpret_cast<const char*>(spirv.data()), static_cast<std::streamsize>(spirv.size() * 4));
    const std::string cmd = "spirv-val --target-env vulkan1.2 " + (dir / "m.spv").string() + " > " +
                            (dir / "out.txt").string() + " 2>&1";
    // std::system returns a wait status rather than an exit code. A run counts as valid only when
    // the shell exited normally with code 0, so a tool that cannot be found also gives false.
    const int status = std::system(cmd.c_str());
    *output = dir.read("out.txt");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes each good program through the whole chain: parse, translate, compile to SPIR-V, validate.
// The ASSERTs stop at the first broken stage, because each later stage needs the result of the one
// before.
TEST(Translate, GoodProgramsCompileAndValidate) {
    for (const test::NamedProgram& p : test::kGoodPrograms) {
        SCOPED_TRACE(p.name);
        const std::vector<GfdShader> shaders = test::shaders_of(p.source);
        ASSERT_EQ(shaders.size(), 1u);
        // The map is built from the same shaders, so each semantic the program names has a
        // location and a missing one cannot be the cause of an error here.
        const TranslatedShader t = translate(shaders[0], test::varying_map(shaders));
        ASSERT_TRUE(t.errors.empty()) << t.errors[0];
        std::string error;
        // The compiler gets the stage as a number and the program name as a label. An empty result
        // means failure, and the GLSL is printed with the error so the failing text can be read.
        const auto spirv =
            compile_glsl_to_spirv(t.glsl, static_cast<int>(shaders[0].stage), p.name, true, &error);
        ASSERT_FALSE(spirv.empty()) << error << "\n" << t.glsl;
        std::string val;
        EXPECT_TRUE(spirv_val(spirv, &val)) << val;
    }
}

// Each error text, reached by one program (the text is among the errors reported).
TEST(Translate, EachErrorTextIsReached) {
    // One row holds a program and the start of an error it must cause. The text is compared as a
    // prefix, so a row may leave out the tail of a longer message.
    struct Case {
        const char* source;
        const char* error;
    };
    // The number after CF is the index of the control-flow instruction, counted from 0. In the
    // ELSE row, PUSH at 0 makes the depth 1 and ELSE at 1 pops nothing, so its target 3 expects 1,
    // while POP at 2 brings the sequential path to 0. In the GS row with offset=16, the fetch
    // reads the second 16-byte vec4, so the copy shader needs 2 vec4 while the item size gives 4
    // dwords, which is one.
    const Case cases[] = {
        {".pixel\n.reg 3 0x100\nEXPORT_DONE R0 type=pixel eop\n",
         "pixel inputs need front face/param gen/fixed-point position (spi_ps_in_control 00000000 00000100)"},
        {".pixel\n.reg 2 0x8000\nEXPORT_DONE R0 type=pixel eop\n",
         "pixel inputs need front face/param gen/fixed-point position (spi_ps_in_control 00008000 00000000)"},
        {".vertex\n.mode 0\nNOP eop\n", "shader mode 0 (uniform registers) is not supported"},
        {".vertex\nLOOP_END\nNOP eop\n", "CF 0: LOOP_END without a loop"},
        {".vertex\nPUSH\nPOP pop_count=2\nNOP eop\n", "CF 1: stack underflow"},
        {".vertex\nJUMP addr=9\nNOP eop\n", "CF 0: jump target 9 outside the program"},
        {".vertex\nNOP\nJUMP addr=0\nNOP eop\n", "CF 1: backward jump to 0"},
        {".vertex\nPUSH\nELSE addr=3 pop_count=0\nPOP pop_count=1\nNOP eop\n",
         "CF 1: ELSE to 3 expects stack depth 1, sequential path has 0"},
        {".vertex\nLOOP_START_DX10\nJUMP addr=3 pop_count=1\nLOOP_END\nNOP eop\n",
         "CF 1: jump crosses a loop boundary"},
        {".vertex\nPUSH\nNOP eop\n", "program ends at stack depth 1"},
        {".pixel\nLOOP_START_DX10\nPOP pop_count=1\nEXPORT_DONE R0 type=pixel eop\n",
         "CF 0: LOOP_START_DX10 without a LOOP_END"},
        {".vertex\nLOOP_START\nNOP eop\n", "CF 0: unsupported LOOP_START"},
        {".vertex\nELSE addr=1 pop_count=0\nNOP eop\n", "CF 0: ELSE at depth 0"},
        {".vertex\nLOOP_START_DX10\nLOOP_START_DX10\nLOOP_END\nLOOP_END\nNOP eop\n", "CF 1: nested loop"},
        {".vertex\nALU_BREAK\n    x: MOV R1.x, ZERO\nNOP eop\n", "CF 0: ALU_BREAK outside its loop level"},
        {".vertex\nLOOP_START_DX10\nPUSH\nALU_BREAK\n    x: MOV R1.x, ZERO\nPOP pop_count=1\nLOOP_END\nNOP "
         "eop\n",
         "CF 2: ALU_BREAK outside its loop level"},
        {".vertex\nALU_ELSE_AFTER\n    x: MOV R1.x, ZERO\nNOP eop\n", "CF 0: ALU_ELSE_AFTER at depth 0"},
        {".geometry\n.mode 2\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=4\nNOP eop\n",
         "CF 0: GS ring fetch not relative to vertex 0"},
        {".vertex\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159\nNOP eop\n",
         "CF 0: unsupported vertex fetch (inst 0, buffer 159)"},
        {".vertex\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b128 offset=8\nNOP eop\n",
         "CF 0: unsupported uniform-buffer fetch form"},
        {".vertex\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b3\nNOP eop\n",
         "CF 0: unsupported vertex fetch (inst 0, buffer 3)"},
        {".pixel\nCALL_FS\nNOP eop\n", "CF 0: CALL_FS outside a vertex shader"},
        {".vertex\n.vertex_attribs 40\nCALL_FS\nNOP eop\n", "attribute semantic 40"},
        {".vertex\nEMIT_VERTEX\nNOP eop\n", "CF 0: EMIT_VERTEX outside straight GS code"},
        {".geometry\n.mode 2\nLOOP_START_DX10\nCUT_VERTEX\nLOOP_END\nNOP eop\n",
         "CF 1: CUT_VERTEX outside straight GS code"},
        {".vertex\nMEM_RING R1 type=0 array_base=0 elem_size=2 comp_mask=xyzw eop\n",
         "CF 0: MEM_RING form type 0 elem 2 base 0"},
        {".pixel\nMEM_RING R1 type=0 array_base=0 elem_size=3 comp_mask=xyzw eop\n",
         "CF 0: MEM_RING in a pixel shader"},
        {".pixel\nPUSH\nEXPORT R0 type=pixel\nPOP pop_count=1\nNOP eop\n", "CF 1: export at stack depth 1"},
        {".pixel\nEXPORT_DONE R0 type=pixel rw_rel eop\n", "CF 0: relative export"},
        {".pixel\nEXPORT_DONE R0 type=pixel array_base=9 eop\n", "CF 0: pixel export to 9"},
        {".vertex\nEXPORT_DONE R0 type=pos array_base=61 eop\n", "CF 0: position export to 61"},
        {".vertex\n.outputs 0 1 2 255\nEXPORT_DONE R0 type=param array_base=3 eop\n",
         "CF 0: param 3 has no semantic"},
        {".pixel\nEXPORT_DONE R0 type=pos array_base=60 eop\n", "CF 0: unsupported export type 1"},
        {".geometry\n.mode 2\nEXPORT_DONE R0 type=pos array_base=60 eop\n",
         "CF 0: unsupported export type 1"},
        {".geometry\n.mode 2\nNOP eop\n",
         "copy shader: CF list runs off the program end (no END_OF_PROGRAM)"},
        {".geometry\n.mode 2\nNOP eop\n.copy\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=8\nNOP eop\n",
         "copy shader: unsupported fetch"},
        {".geometry\n.mode 2\nNOP eop\n.copy\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n",
         "copy shader: texture fetch"},
        {".geometry\n.mode 2\nNOP eop\n.copy\nEXPORT_DONE R1 type=pos array_base=61 eop\n",
         "copy shader: export type 1 base 61"},
        {".geometry\n.mode 2\nNOP eop\n.copy\nVTX_TC\n    VTX_FETCH R1.xyzw, R0.x, b159\nNOP eop\n",
         "copy shader: unsupported VTX_TC"},
        {".geometry\n.mode 2\n.reg 1 3\nNOP eop\n.copy\nNOP eop\n", "GS output primitive type 3"},
        {".geometry\n.mode 2\n.reg 5 4\nNOP eop\n.copy\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159 "
         "offset=16\nNOP eop\n",
         "GS vertex item size 4 dwords, copy shader reads 2 vec4"},
        {".geometry\n.mode 2\n.reg 5 6\nNOP eop\n.copy\nNOP eop\n",
         "GS vertex item size 6 dwords, copy shader reads 0 vec4"},
        {".vertex\nALU\n    x: DOT4 R1.x, R0.x, R0.x | y: DOT4 R1.y, R0.y, R0.y | z: DOT4 R1.z, R0.z, "
         "R0.z\nNOP eop\n",
         "CF 0: DOT4 does not fill all vector slots"},
        {".vertex\nALU\n    x: MAX4 R1.x, R0.x, R0.x | y: MAX4 R1.y, R0.y, R0.y | z: MAX4 R1.z, R0.z, R0.z | "
         "w: MAX4 R1.w, R0.w, R0.w\nNOP eop\n",
         "CF 0: unsupported reduction MAX4"},
        {".vertex\nALU\n    x: MOV R1.x@rel, R0.x\nNOP eop\n", "CF 0: relative destination"},
        {".vertex\nALU\n    x: PRED_SET_INV R1.x, R0.x\nNOP eop\n", "CF 0: unsupported ALU PRED_SET_INV"},
        {".vertex\nALU\n    x: MUL_LIT R1.x, R0.x, R0.y, R0.z\nNOP eop\n", "CF 0: unsupported OP3 MUL_LIT"},
        {".vertex\nALU\n    x: MOV R1.x, SEL[200].x\nNOP eop\n", "CF 0: unsupported source select 200"},
        {".vertex\nALU\n    x: MOV R1.x, R2.x@rel\nNOP eop\n", "CF 0: relative source addressing"},
        {".vertex\nALU\n    x: MOV R1.x, KC0[0].x\nNOP eop\n", "CF 0: KC0 read without a locked bank"},
        {".vertex\nALU kcache0=0:1:0\n    x: MOV R1.x, KC1[0].x\nNOP eop\n",
         "CF 0: KC1 read without a locked bank"},
        {".vertex\nALU kcache0=0:3:0\n    x: MOV R1.x, KC0[0].x\nNOP eop\n", "CF 0: KCACHE loop-index mode"},
        {".vertex\nALU\n    x: ADD_INT R1.x, -R0.x, R0.y\nNOP eop\n",
         "CF 0: neg/abs on an integer operand of ADD_INT"},
        {".vertex\nALU\n    x: ADD_INT R1.x, R0.x, R0.y clamp\nNOP eop\n",
         "CF 0: omod/clamp on integer ADD_INT"},
        {".vertex\nALU\n    x: KILLE R1.x, R0.x, R0.y\nNOP eop\n", "CF 0: KILL outside a pixel shader"},
        {".pixel\n.sampler s 1 0\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0 src_rel\nNOP eop\n",
         "CF 0: relative TEX addressing"},
        {".pixel\n.sampler s 1 0\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0 offset_y=2\nNOP eop\n",
         "CF 0: TEX lod bias/offset"},
        {".pixel\n.sampler s 1 0\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t1, s0\nNOP eop\n",
         "CF 0: TEX resource 1 != sampler 0"},
        {".pixel\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n", "CF 0: no sampler var at slot 0"},
        {".pixel\n.sampler s 2 0\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n",
         "CF 0: sampler type 2"},
        {".pixel\n.sampler s 1 0\nTEX\n    SAMPLE_C R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n",
         "CF 0: unsupported SAMPLE_C on sampler type 1"},
        {".pixel\n.sampler s 6 0\nTEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n",
         "CF 0: unsupported SAMPLE on sampler type 6"},
        {".pixel\n.sampler s 1 0\nTEX\n    GET_GRADIENTS_H R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n",
         "CF 0: unsupported GET_GRADIENTS_H on sampler type 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const TranslatedShader t = translate_text(c.source);
        // A translation with errors must give back neither GLSL nor a .meta text, so a caller
        // cannot pick up a half-written shader.
        EXPECT_TRUE(t.glsl.empty());
        EXPECT_TRUE(t.meta.empty());
        ASSERT_FALSE(t.errors.empty());
        bool found = false;
        // rfind with position 0 tests for a prefix without searching the rest of the string. The
        // expected text may stand anywhere in the list, since one bad program can cause further
        // errors.
        for (const std::string& e : t.errors) found = found || e.rfind(c.error, 0) == 0;
        EXPECT_TRUE(found) << "first error: " << t.errors[0];
        // Eight is the most errors one translation reports; AtMostEightErrorsAndTheWalkStops
        // reaches that bound exactly.
        EXPECT_LE(t.errors.size(), 8u);
    }
}

// Locations the map or the device cannot give are translation errors, not bad GLSL.
TEST(Translate, LocationsOutsideTheMapOrTheDeviceLimits) {
    // This shader writes the varying with semantic 7 and reads an attribute at location 5, so the
    // same program can break the map, the attribute limit or the output limit in turn.
    const auto vs = test::shaders_of(
        ".vertex\n.outputs 7\n.vertex_attribs 5\nCALL_FS\n"
        "EXPORT_DONE R1 type=param array_base=0 eop\n");
    // With an empty map semantic 7 has nowhere to go, which must be reported as an error and not
    // guessed.
    TranslatedShader t = translate(vs[0], {});
    ASSERT_FALSE(t.errors.empty());
    EXPECT_EQ(t.errors[0], "varying semantic 7 has no location");
    ShaderInterfaceLimits limits;
    // A limit is a count, so 4 allows locations 0 to 3 and attribute 5 is refused. The map now
    // places semantic 7, which leaves this as the single error.
    limits.vertex_attributes = 4;
    t = translate(vs[0], {{7, 3}}, limits);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0], "attribute location 5 beyond the device's limit of 4");
    // Resetting to the defaults before each step keeps one limit tight at a time, so the expected
    // count of errors stays exact.
    limits = {};
    // Output location 3 is the first one outside a limit of 3, which checks the boundary itself.
    limits.vertex_output_locations = 3;
    t = translate(vs[0], {{7, 3}}, limits);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0], "output location 3 beyond the device's limit of 3");
    // The same shader and map pass under the default limits, so the errors above came from the
    // limits and the empty map alone.
    t = translate(vs[0], {{7, 3}});
    EXPECT_TRUE(t.errors.empty());

    const auto ps = test::shaders_of(".pixel\n.inputs 9\nEXPORT_DONE R0 type=pixel eop\n");
    limits = {};
    limits.fragment_input_locations = 2;
    t = translate(ps[0], {{9, 2}}, limits);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0], "input location 2 beyond the device's limit of 2");
    limits = {};
    limits.colour_outputs = 1;
    // burst_count=1 means one export beyond the first, so this shader writes colour outputs 0 and
    // 1 and the second exceeds the limit of 1.
    const auto ps2 = test::shaders_of(".pixel\nEXPORT_DONE R0 type=pixel burst_count=1 eop\n");
    t = translate(ps2[0], {}, limits);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0], "colour output location 1 beyond the device's limit of 1");

    // The ring fetch at byte offset 320 reads item 320 / 16 = 20, the first location outside a
    // limit of 20. The two EMIT_VERTEX instructions ask for max_vertices 2.
    const auto gs = test::shaders_of(
        ".geometry\n.mode 2\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=320\nEMIT_VERTEX\nEMIT_VERTEX "
        "eop\n"
        ".copy\nNOP eop\n");
    limits = {};
    limits.geometry_input_locations = 20;
    limits.geometry_output_vertices = 1;
    t = translate(gs[0], {}, limits);
    // Both limits are broken in one shader, and both must be reported, the ring input first. The
    // translator does not stop at the first limit it meets.
    ASSERT_EQ(t.errors.size(), 2u);
    EXPECT_EQ(t.errors[0], "ring input location 20 beyond the device's limit of 20");
    EXPECT_EQ(t.errors[1], "GS max_vertices 2 beyond the device's limit of 1");
}

// Forward jumps inside one loop, to its LOOP_END or to the program's end, pass the analysis.
TEST(Translate, JumpsTheAnalysisAccepts) {
    // The first jump lands on the LOOP_END at CF 2. The third goes to 3 in a program whose last
    // instruction is CF 2, so one past the end is still accepted, whereas the error table shows a
    // target of 9 being refused. The last program pops two levels at once on its final
    // instruction.
    for (const char* text : {
             ".vertex\nLOOP_START_DX10\nJUMP addr=2\nLOOP_END\nNOP eop\n",
             ".vertex\nJUMP addr=2\nNOP\nNOP eop\n",
             ".vertex\nJUMP addr=3\nNOP\nNOP eop\n",
             ".vertex\nPUSH\nPUSH\nPOP pop_count=2 eop\n",
         }) {
        SCOPED_TRACE(text);
        const TranslatedShader t = translate_text(text);
        EXPECT_TRUE(t.errors.empty()) << t.errors[0];
        EXPECT_FALSE(t.glsl.empty());
    }
    // The first POP takes the depth from 2 to 0, so the second one, at CF 3, has nothing left to
    // pop.
    const TranslatedShader t =
        translate_text(".vertex\nPUSH\nPUSH\nPOP pop_count=2\nPOP pop_count=1\nNOP eop\n");
    ASSERT_FALSE(t.errors.empty());
    EXPECT_EQ(t.errors[0], "CF 3: stack underflow");
    // Two nested PUSHes reach depth 2, which needs masks m0, m1 and m2 and no more.
    EXPECT_TRUE(has_masks(translate_text(".vertex\nPUSH\nPUSH\nPOP pop_count=2 eop\n").glsl, 2));
}

TEST(Translate, AtMostEightErrorsAndTheWalkStops) {
    std::string text = ".vertex\n";
    // Twenty faulty instructions are far more than the cap, so the list can end at eight only if
    // the translator stops adding to it.
    for (int i = 0; i < 20; ++i) text += "LOOP_START\n";
    text += "NOP eop\n";
    const TranslatedShader t = translate_text(text);
    ASSERT_EQ(t.errors.size(), 8u);
    // The eighth message names CF 7, so the errors kept are the first ones in program order.
    EXPECT_EQ(t.errors[7], "CF 7: unsupported LOOP_START");
}

}  // namespace
}  // namespace tnrx::latte
