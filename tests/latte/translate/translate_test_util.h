// Helpers for translator tests: shaders from shader-source text, the varying map the
// shader-cache builder would make for them, translation and compilation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "latte/asm/gfd_writer.h"
#include "latte/compile/glsl_compile.h"
#include "latte/translate/latte_translator.h"

namespace tnrx::latte::test {

inline std::vector<GfdShader> shaders_of(const std::string& text) {
    std::vector<GfdShader> out;
    std::string error;
    EXPECT_TRUE(parse_shader_source(text, out, &error)) << error << "\n" << text;
    return out;
}

// Every semantic the shaders name, in ascending order, at locations 0, 1, 2...
inline std::map<uint32_t, uint32_t> varying_map(const std::vector<GfdShader>& shaders) {
    std::set<int> semantics;
    for (const GfdShader& s : shaders) {
        for (int v : vertex_output_semantics(s)) semantics.insert(v);
        for (int v : pixel_input_semantics(s)) semantics.insert(v);
    }
    semantics.erase(255);
    std::map<uint32_t, uint32_t> map;
    for (int s : semantics) map.emplace(static_cast<uint32_t>(s), static_cast<uint32_t>(map.size()));
    return map;
}

inline TranslatedShader translate(const GfdShader& s, const std::map<uint32_t, uint32_t>& map,
                                  const ShaderInterfaceLimits& limits = {}) {
    const LatteProgram p = decode_latte_program(s.program.data(), s.program.size());
    EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
    return translate_latte_shader(s, p, map, limits);
}

// The one shader of the text, translated with the text's own map.
inline TranslatedShader translate_text(const std::string& text) {
    const std::vector<GfdShader> shaders = shaders_of(text);
    EXPECT_EQ(shaders.size(), 1u);
    if (shaders.empty()) return {};
    return translate(shaders[0], varying_map(shaders));
}

}  // namespace tnrx::latte::test
