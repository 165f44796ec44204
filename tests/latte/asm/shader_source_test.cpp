// Shader source text: directives into GfdShader records, written and read back as GFD.
#include <gtest/gtest.h>

#include "latte/asm/gfd_writer.h"
#include "tests/latte/latte_test_util.h"

namespace tnrx::latte {
namespace {

// Parses a small shader text into GfdShader records, checks fields against the directives that set
// them, then writes the records as GFD and expects the same records back. A stage directive opens
// a record, and the lines after it fill that record until the next stage directive. A second test
// feeds malformed text and expects an exact message with its line number, and no shaders.
TEST(ShaderSource, DirectivesFillTheShaders) {
    const std::string text =
        "; a vertex, a pixel and a geometry shader\n"
        ".vertex\n"
        ".outputs 0 1 2 3 4\n"
        ".vertex_attribs 0 255 5\n"
        ".uniform_block Camera 1 64\n"
        ".uniform_var mvp 9 4 0 0\n"
        ".initial_value 16 1 2 3 4\n"
        ".loop_var 0 0x01000000\n"
        ".sampler tex 1 0\n"
        ".attrib aPos 3 1 0\n"
        ".ring_item_size 4\n"
        "CALL_FS\n"
        "EXPORT R1.xyzw type=pos array_base=60 eop\n"
        ".pixel\n"
        ".inputs 7 8\n"
        ".reg 2 0x500\n"
        "EXPORT_DONE R0.xyzw type=pixel eop\n"
        ".geometry\n"
        ".mode 2\n"
        ".outputs 9\n"
        "NOP eop\n"
        ".copy\n"
        "EXPORT R0.xyzw type=pos array_base=60 eop\n";
    std::vector<GfdShader> shaders;
    std::string error;
    ASSERT_TRUE(parse_shader_source(text, shaders, &error)) << error;
    // Fatal on purpose: the checks below index shaders 0 to 2.
    ASSERT_EQ(shaders.size(), 3u);
    const GfdShader& v = shaders[0];
    EXPECT_EQ(v.stage, 0u);
    // The text gives the vertex stage no .mode, so this is the default; the geometry shader sets 2
    // explicitly.
    EXPECT_EQ(v.shader_mode, 1u);
    // Outputs come back in groups of four, padded with 255: five semantics fill eight slots, and
    // the geometry shader's single 9 fills four.
    EXPECT_EQ(vertex_output_semantics(v), (std::vector<int>{0, 1, 2, 3, 4, 255, 255, 255}));
    // Word 16 holds the number of attributes and the list follows from word 17, so 0 255 5 puts
    // 255 in word 18 and 5 in word 19.
    EXPECT_EQ(v.regs[16], 3u);
    EXPECT_EQ(v.regs[18], 255u);
    EXPECT_EQ(v.regs[19], 5u);
    EXPECT_EQ(v.uniform_blocks, (std::vector<GfdUniformBlock>{{"Camera", 1, 64}}));
    EXPECT_EQ(v.initial_values[0].offset, 16u);
    EXPECT_EQ(v.initial_values[0].value[3], 4u);
    EXPECT_EQ(v.loop_vars[0].value, 0x01000000u);
    EXPECT_EQ(v.attrib_vars[0].name, "aPos");
    EXPECT_EQ(v.ring_item_size, 4u);
    EXPECT_EQ(v.program, test::assemble("CALL_FS\nEXPORT R1.xyzw type=pos array_base=60 eop\n"));
    const GfdShader& p = shaders[1];
    // The list was 7 8, but with register word 2 set to 0x500 the second input is expected as 255.
    EXPECT_EQ(pixel_input_semantics(p), (std::vector<int>{7, 255}));
    const GfdShader& g = shaders[2];
    EXPECT_EQ(g.shader_mode, 2u);
    EXPECT_EQ(vertex_output_semantics(g), (std::vector<int>{9, 255, 255, 255}));
    // Instructions after .copy go here, not into the geometry program that holds the NOP.
    EXPECT_EQ(g.copy_program, test::assemble("EXPORT R0.xyzw type=pos array_base=60 eop\n"));

    GfdWriter w;
    for (const GfdShader& s : shaders) w.add_shader(s);
    const std::vector<uint8_t> file = w.finish();
    std::vector<GfdShader> back;
    ASSERT_TRUE(parse_gfd(file.data(), file.size(), back, &error)) << error;
    // Whole records are compared, which also covers fields not checked above, such as the sampler.
    EXPECT_EQ(back, shaders);
}

TEST(ShaderSource, ErrorsNameTheLineOfTheWholeText) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"NOP eop\n", "line 1: program text before .vertex, .pixel or .geometry"},
        {".vertex\n.frob 1\n", "line 2: unknown directive '.frob'"},
        {".pixel\n.outputs 1\n", "line 2: .outputs belongs to a vertex or geometry shader"},
        {".vertex\n.reg 52 1\n", "line 2: register word 52 is past the 52 of this stage"},
        {".vertex\n.copy\n", "line 2: .copy belongs to a geometry shader"},
        {".pixel\n\nALU\n    MOV R1.x\n", "line 4: MOV needs 1 sources"},
    };
    for (const Case& c : cases) {
        std::vector<GfdShader> out;
        std::string error;
        EXPECT_FALSE(parse_shader_source(c.text, out, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // Holds even where a valid stage directive came before the bad line.
        EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(is_shader_source("; x\n.pixel\n"));
    // A directive after a semicolon is comment text and does not count.
    EXPECT_FALSE(is_shader_source("NOP eop ; .pixel\n"));
}

}  // namespace
}  // namespace tnrx::latte
