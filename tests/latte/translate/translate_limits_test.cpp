// The translator on programs that are valid but hostile in size or form: fetches that
// only some stages can compile as written, clauses named again and again, and a GS->VS
// ring whose size does not fit 32 bits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/latte/translate/translate_test_util.h"
#include "tests/fixtures/thread_cpu_clock.h"

namespace tnrx::latte {
namespace {

using test::translate;

std::string stage_source(int stage, uint32_t type, const std::string& op) {
    const std::string sampler = ".sampler s " + std::to_string(type) + " 0\n";
    const std::string fetch = "TEX\n    " + op + " R2.xyzw, R1.xyzw, t0, s0\n";
    if (stage == 0)
        return ".vertex\n.outputs 0\n" + sampler + "ALU\n    x: MOV R1.x, HALF | y: MOV R1.y, HALF\n" +
               fetch +
               "EXPORT R2.xyzw type=pos array_base=60\nEXPORT_DONE R2.xyzw type=param array_base=0 eop\n";
    if (stage == 1)
        return ".pixel\n.inputs 0\n" + sampler + "ALU\n    x: MOV R1.x, R0.x | y: MOV R1.y, R0.y\n" + fetch +
               "EXPORT_DONE R2.xyzw type=pixel array_base=0 eop\n";
    return ".geometry\n.mode 2\n.reg 1 0\n.reg 5 4\n.outputs 0\n" + sampler +
           "VTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=0\n" + fetch +
           "MEM_RING R2 type=0 array_base=0 burst_count=0 elem_size=3 comp_mask=xyzw\n"
           "EMIT_VERTEX\nCUT_VERTEX eop\n"
           ".copy\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=0\n"
           "EXPORT_DONE R1.xyzw type=pos array_base=60 eop\n";
}

// Every fetch the translator accepts, on every sampler type it accepts, in each stage:
// the text must compile there (the bias form needs derivatives only pixel shaders have).
TEST(TranslateLimits, EveryFetchCompilesInEveryStage) {
    struct Fetches {
        uint32_t type;
        std::vector<const char*> ops;
    };
    const Fetches fetches[] = {{0, {"SAMPLE", "SAMPLE_L", "SAMPLE_LB", "SAMPLE_LZ"}},
                               {1, {"SAMPLE", "SAMPLE_L", "SAMPLE_LB", "SAMPLE_LZ"}},
                               {4, {"SAMPLE", "SAMPLE_L", "SAMPLE_LB", "SAMPLE_LZ"}},
                               {6, {"SAMPLE_C", "SAMPLE_C_LZ"}}};
    for (int stage = 0; stage < 3; ++stage) {
        for (const Fetches& f : fetches) {
            for (const char* op : f.ops) {
                SCOPED_TRACE(std::string(op) + " type " + std::to_string(f.type) + " stage " +
                             std::to_string(stage));
                const std::vector<GfdShader> shaders = test::shaders_of(stage_source(stage, f.type, op));
                ASSERT_EQ(shaders.size(), 1u);
                const TranslatedShader t = translate(shaders[0], test::varying_map(shaders));
                ASSERT_TRUE(t.errors.empty()) << t.errors[0];
                std::string error;
                EXPECT_FALSE(compile_glsl_to_spirv(t.glsl, stage, "fetch", true, &error).empty())
                    << error << t.glsl;
                if (std::strcmp(op, "SAMPLE_LB") == 0) {
                    // Outside pixel shaders the implicit level is 0: the bias is the level.
                    const bool explicit_level = t.glsl.find("textureLod(tex0") != std::string::npos;
                    EXPECT_EQ(explicit_level, stage != 1);
                    EXPECT_NE(t.glsl.find(", c.w)"), std::string::npos);
                }
            }
        }
    }
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void put_le32(std::vector<uint8_t>& b, std::size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
}

// A vertex shader whose first CF instruction, an ALU clause of 128 slots, is repeated
// `times` times before the two exports: a program of a few KB that names the clause
// again and again.
GfdShader repeated_clause_shader(int times) {
    std::string text = ".vertex\n.outputs 0\nALU\n";
    for (int g = 0; g < 32; ++g)
        text +=
            "    x: ADD R1.x, R1.x, R2.y | y: MUL R1.y, R1.z, R2.x | z: MULADD R1.z, R1.w, R2.z, R1.x | "
            "w: MAX R1.w, R2.w, R1.y\n";
    text += "EXPORT R1.xyzw type=pos array_base=60\nEXPORT_DONE R1.xyzw type=param array_base=0 eop\n";
    std::vector<GfdShader> shaders = test::shaders_of(text);
    EXPECT_EQ(shaders.size(), 1u);
    GfdShader s = shaders[0];
    const std::vector<uint8_t>& old = s.program;
    const uint32_t alu0 = le32(old, 0), alu1 = le32(old, 4);
    const uint32_t clause = (alu0 & 0x3FFFFF) * 8, slots = ((alu1 >> 18) & 0x7F) + 1;
    EXPECT_EQ(slots, 128u);
    const std::size_t cf_words = static_cast<std::size_t>(times) + 2;
    std::vector<uint8_t> program(cf_words * 8 + slots * 8, 0);
    for (int i = 0; i < times; ++i) {
        put_le32(program, 8 * i, (alu0 & ~0x3FFFFFu) | static_cast<uint32_t>(cf_words));
        put_le32(program, 8 * i + 4, alu1);
    }
    std::memcpy(program.data() + 8 * times, old.data() + 8, 16);  // the exports
    std::memcpy(program.data() + cf_words * 8, old.data() + clause, slots * 8);
    s.program = program;
    return s;
}

TEST(TranslateLimits, TextBeyondTheBudgetIsATranslationError) {
    const GfdShader few = repeated_clause_shader(4);
    TranslatedShader t = translate(few, test::varying_map({few}));
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    std::string error;
    EXPECT_FALSE(compile_glsl_to_spirv(t.glsl, 0, "few", false, &error).empty()) << error;

    const GfdShader many = repeated_clause_shader(1000);
    ASSERT_LT(many.program.size(), 10'000u);
    const auto start = ::test::ThreadCpuClock::now();
    t = translate(many, test::varying_map({many}));
    EXPECT_LT(::test::ThreadCpuClock::now() - start, std::chrono::seconds(5) * ::test::kCpuTimeScale);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0], "GLSL text beyond 1048576 bytes");
    EXPECT_TRUE(t.glsl.empty());
    EXPECT_TRUE(t.meta.empty());
}

TEST(TranslateLimits, GsRingSizeIsNotCutTo32Bits) {
    // 8 emits of 2^29 vec4 each: 2^32 entries, which 32 bits turn into none.
    std::string text =
        ".geometry\n.mode 2\n.reg 1 0\n.reg 5 0x80000000\n.outputs 0\n"
        "VTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=0\n"
        "MEM_RING R1 type=0 array_base=0 burst_count=0 elem_size=3 comp_mask=xyzw\n";
    for (int i = 0; i < 7; ++i) text += "EMIT_VERTEX\n";
    text +=
        "EMIT_VERTEX eop\n.copy\nVTX\n    VTX_FETCH R1.xyzw, R0.x, b159 offset=0\n"
        "EXPORT_DONE R1.xyzw type=pos array_base=60 eop\n";
    const std::vector<GfdShader> shaders = test::shaders_of(text);
    ASSERT_EQ(shaders.size(), 1u);
    TranslatedShader t = translate(shaders[0], test::varying_map(shaders));
    ASSERT_FALSE(t.errors.empty());
    EXPECT_EQ(t.errors[0], "GS->VS ring of 4294967296 vec4 beyond the limit of 65536");
    EXPECT_TRUE(t.glsl.empty());

    // The largest ring allowed is still declared in full.
    GfdShader s = shaders[0];
    s.regs[5] = 4 * 8192;  // 8 emits x 8192 vec4
    t = translate(s, test::varying_map({s}));
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    EXPECT_NE(t.glsl.find("ivec4 gsr[65536];\n"), std::string::npos);
}

}  // namespace
}  // namespace tnrx::latte
