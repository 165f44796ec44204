// GLSL compilation: valid Vulkan 1.2 modules for each stage, failures with the
// compiler's message, and one compiler per thread.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "latte/compile/glsl_compile.h"
#include "tests/fixtures/temp_folder.h"

namespace tnrx::latte {
namespace {

// Compiles one small GLSL shader per stage through compile_glsl_to_spirv and checks the returned
// SPIR-V words in two ways: execution_model walks them in process, and spirv_val hands them to the
// external spirv-val tool, which the shell must be able to find. A failed compile shows as an
// empty word vector, with the reason in the caller's error string. The last test counts compilers
// with thread_compilers_created, so it compiles on threads it starts itself.
const char* const kVertex = R"(#version 450
layout(location = 0) in vec4 a0;
layout(location = 0) out vec4 v0;
layout(set = 0, binding = 0, std140) uniform ub0_t { ivec4 d[4]; } ub0;
float twice(float x) { return x * 2.0; }
void main() {
    vec4 p = a0 * intBitsToFloat(ub0.d[0]);
    float k = 0.0;
    for (int i = 0; i < 4; ++i) k += twice(1.0);
    gl_Position = p * k;
    v0 = vec4(twice(a0.x), 0.0, 0.0, 1.0);
}
)";

// The extension line is needed for demote, which is legal only in a fragment shader.
const char* const kFragment = R"(#version 450
#extension GL_EXT_demote_to_helper_invocation : require
layout(location = 0) in vec4 v0;
layout(location = 0) out vec4 o0;
layout(set = 1, binding = 32) uniform sampler2D tex0;
void main() {
    o0 = texture(tex0, v0.xy);
    if (o0.a < 0.5) demote;
}
)";

// The loop emits exactly the three vertices that max_vertices allows. The layout lines also make
// this source invalid as a vertex shader, which the error test uses.
const char* const kGeometry = R"(#version 450
layout(points) in;
layout(triangle_strip, max_vertices = 3) out;
void main() {
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[0].gl_Position + vec4(float(i), 0.0, 0.0, 0.0);
        EmitVertex();
    }
    EndPrimitive();
}
)";

// The execution model of the module's first entry point (0 vertex, 3 geometry, 4 fragment).
uint32_t execution_model(const std::vector<uint32_t>& spirv) {
    // A SPIR-V module begins with a five-word header, so the first instruction is at index 5. Each
    // instruction's first word holds its length in words in the high half and its opcode in the
    // low half.
    for (std::size_t i = 5; i < spirv.size();) {
        const uint32_t count = spirv[i] >> 16, opcode = spirv[i] & 0xFFFF;
        // Opcode 15 is OpEntryPoint, whose first operand is the execution model.
        if (opcode == 15) return spirv[i + 1];
        // A length of zero would leave i where it is and loop forever.
        if (count == 0) break;
        i += count;
    }
    // No entry point was found; this value equals none of the expected models.
    return ~0u;
}

bool spirv_val(const std::vector<uint32_t>& spirv, std::string* output) {
    TempFolder dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(dir / "m.spv", std::ios::binary)
        .write(reinterpret_cast<const char*>(spirv.data()), static_cast<std::streamsize>(spirv.size() * 4));
    const std::string cmd = "spirv-val --target-env vulkan1.2 " + (dir / "m.spv").string() + " > " +
                            (dir / "out.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    *output = dir.read("out.txt");
    // A shell that cannot find spirv-val exits with a nonzero status, so a missing tool counts as
    // a failed validation.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(GlslCompile, EachStageGivesValidVulkanModules) {
    struct Case {
        const char* source;
        int stage;
        uint32_t model;
    };
    // The stage argument and the SPIR-V model are numbered differently: stage 1 is model 4 and
    // stage 2 is model 3.
    for (const Case c : {Case{kVertex, 0, 0}, Case{kFragment, 1, 4}, Case{kGeometry, 2, 3}}) {
        for (bool optimise : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " optimise " << optimise);
            std::string error = "untouched";
            const std::vector<uint32_t> spirv =
                compile_glsl_to_spirv(c.source, c.stage, "test.shader", optimise, &error);
            ASSERT_FALSE(spirv.empty()) << error;
            // A successful compile must leave the caller's string alone.
            EXPECT_EQ(error, "untouched");
            // The magic number that starts a module.
            EXPECT_EQ(spirv[0], 0x07230203u);
            EXPECT_EQ(execution_model(spirv), c.model);
            std::string out;
            EXPECT_TRUE(spirv_val(spirv, &out)) << out;
        }
    }
}

TEST(GlslCompile, OptimisationShrinksFoldableCode) {
    const auto plain = compile_glsl_to_spirv(kVertex, 0, "v", false);
    const auto optimised = compile_glsl_to_spirv(kVertex, 0, "v", true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(optimised.empty());
    // The loop in kVertex adds twice(1.0) four times, so k is the constant 8.0 and the call and
    // loop can be folded away.
    EXPECT_LT(optimised.size(), plain.size());
    // The same thread optimises every module, not only its first.
    for (int again = 0; again < 2; ++again)
        EXPECT_EQ(compile_glsl_to_spirv(kVertex, 0, "v", true), optimised) << again;
}

TEST(GlslCompile, OtherStageValuesAreGeometry) {
    for (int stage : {2, 3, 7, -1}) {
        const auto spirv = compile_glsl_to_spirv(kGeometry, stage, "g", false);
        ASSERT_FALSE(spirv.empty()) << stage;
        EXPECT_EQ(execution_model(spirv), 3u) << stage;
    }
}

TEST(GlslCompile, SyntaxErrorGivesTheMessageAndNoWords) {
    const std::string bad = "#version 450\nvoid main() {\n    int x = ;\n}\n";
    std::string error;
    EXPECT_TRUE(compile_glsl_to_spirv(bad, 1, "0123456789abcdef.frag", true, &error).empty());
    EXPECT_NE(error.find("ERROR"), std::string::npos) << error;
    // The message carries the name passed in and the line of the error, here the third line of
    // bad, where the initialiser is empty.
    EXPECT_NE(error.find("0123456789abcdef.frag:3"), std::string::npos) << error;
    EXPECT_TRUE(compile_glsl_to_spirv(bad, 1, "x", false).empty());
    // A stage mismatch is a failure too: geometry layout in a vertex shader.
    EXPECT_TRUE(compile_glsl_to_spirv(kGeometry, 0, "g", false, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(GlslCompile, OneCompilerPerThread) {
    uint64_t before = 0, after = 0;
    // A new thread has no compiler yet, so its first compile must create one and the second, with
    // the other optimise setting, must reuse it.
    std::thread([&] {
        before = thread_compilers_created();
        EXPECT_FALSE(compile_glsl_to_spirv(kFragment, 1, "f", true).empty());
        EXPECT_FALSE(compile_glsl_to_spirv(kFragment, 1, "f", false).empty());
        after = thread_compilers_created();
    }).join();
    EXPECT_EQ(after, before + 1);

    // The count covers all threads; this thread only reads it here, so the two workers account for
    // the whole increase.
    const uint64_t start = thread_compilers_created();
    std::vector<std::vector<uint32_t>> results(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                std::string error;
                // Each thread writes only its own element of a vector sized beforehand, so no lock
                // is needed. The last round has i = 2, so the module kept for validation is an
                // unoptimised one.
                results[t] = compile_glsl_to_spirv(t ? kVertex : kGeometry, t ? 0 : 2, "t", i % 2, &error);
                EXPECT_FALSE(results[t].empty()) << error;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(thread_compilers_created(), start + 2);
    std::string out;
    EXPECT_TRUE(spirv_val(results[0], &out)) << out;
    EXPECT_TRUE(spirv_val(results[1], &out)) << out;
}

}  // namespace
}  // namespace tnrx::latte
