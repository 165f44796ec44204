// GLSL to SPIR-V for Vulkan 1.2 (SPIR-V 1.5). Any thread may call; each thread keeps its
// own compiler state, made on its first call and released when the thread ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::latte {

// stage: 0 vertex, 1 fragment, any other value geometry. name names the text in the
// compiler's messages. optimise runs the performance passes. Returns the module's words,
// or an empty vector on failure with the compiler's message in *error (when given).
std::vector<uint32_t> compile_glsl_to_spirv(const std::string& source, int stage, const std::string& name,
                                            bool optimise, std::string* error = nullptr);

// How many per-thread compilers have been created in this process (for tests).
uint64_t thread_compilers_created();

}  // namespace tnrx::latte
