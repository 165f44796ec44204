// GLSL compilation through glslang's C++ interface and SPIRV-Tools' optimiser.
#include "latte/compile/glsl_compile.h"

#include <atomic>
#include <memory>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>

namespace tnrx::latte {
namespace {

// Compiles one shader text to SPIR-V words by parsing, linking, generating and, when asked,
// optimising it. compile_glsl_to_spirv runs these steps in that order, and a step that fails
// leaves through fail, so an empty vector is the sign of failure. The state shared between calls
// is the one-time library setup, the creation counter and one small object per thread. The
// optimiser's environment here has to agree with the client and target set on the shader.
constexpr spv_target_env kTargetEnv = SPV_ENV_VULKAN_1_2;

// Raised from whichever thread makes its compiler, so it is atomic; relaxed order is enough
// because no other data is published through it.
std::atomic<uint64_t> g_created{0};

// One thread's compiler. The optimiser's pass list is made for each module: a
// spvtools::Optimizer run a second time leaves the module as it is.
struct ThreadCompiler {
    ThreadCompiler() { g_created.fetch_add(1, std::memory_order_relaxed); }
};

bool initialise_process() {
    // A function-local static is initialised once even when threads race here. The result is kept,
    // so a failed setup is not tried again.
    static const bool ok = glslang::InitializeProcess();
    return ok;
}

// create_thread_compiler on first use; the thread_local's destructor frees it at thread
// exit.
// Null when the compiler library cannot be set up.
ThreadCompiler* thread_compiler() {
    thread_local std::unique_ptr<ThreadCompiler> compiler;
    if (!compiler && initialise_process()) compiler = std::make_unique<ThreadCompiler>();
    return compiler.get();
}

EShLanguage stage_language(int stage) {
    if (stage == 0) return EShLangVertex;
    if (stage == 1) return EShLangFragment;
    return EShLangGeometry;
}

std::vector<uint32_t> fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return {};
}

}  // namespace

uint64_t thread_compilers_created() { return g_created.load(); }

std::vector<uint32_t> compile_glsl_to_spirv(const std::string& source, int stage, const std::string& name,
                                            bool optimise, std::string* error) {
    ThreadCompiler* compiler = thread_compiler();
    if (!compiler) return fail(error, name + ": the GLSL compiler could not be set up");
    const EShLanguage language = stage_language(stage);
    glslang::TShader shader(language);
    // The shader stores these pointers without copying the text, so source, length and names must
    // stay alive until parse has run.
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    const char* names[] = {name.c_str()};
    shader.setStringsWithLengthsAndNames(&text, &length, names, 1);
    shader.setEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_2);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_5);
    const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    // The 100 is the GLSL version assumed when the text has no #version line.
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
        return fail(error, std::string(shader.getInfoLog()) + shader.getInfoDebugLog());

    // Declared after shader so that it is destroyed first: glslang requires a linked program to go
    // before the shaders added to it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages))
        return fail(error, std::string(program.getInfoLog()) + program.getInfoDebugLog());

    std::vector<unsigned int> spirv;
    glslang::SpvOptions options;
    // Keeps glslang's own optimiser step out, so that optimise alone decides whether passes run.
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
    if (spirv.empty()) return fail(error, name + ": no SPIR-V was generated");
    if (!optimise) return std::vector<uint32_t>(spirv.begin(), spirv.end());

    std::vector<uint32_t> optimised;
    spvtools::Optimizer optimizer(kTargetEnv);
    optimizer.RegisterPerformancePasses();
    if (!optimizer.Run(spirv.data(), spirv.size(), &optimised))
        return fail(error, name + ": SPIR-V optimisation failed");
    return optimised;
}

}  // namespace tnrx::latte
