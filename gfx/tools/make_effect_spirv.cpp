// Build step: compiles the renderer's effect shaders and writes them as a C++ source that
// defines built_effect_shaders(). A shader that does not compile is written with its error
// text and no words, so that the program reports it and turns its effects off at start-up
// exactly as a compilation there would have.
#include <cstdio>
#include <sstream>
#include <string>

#include "gfx/renderer/effects/effect_shaders.h"
#include "platform/file_write.h"
#include "platform/gone_reader.h"

namespace {

// Every byte outside letters, digits and spaces as a three-digit octal escape: valid in any
// string literal whatever follows it.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
            c == '.' || c == '_') {
            out += char(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    tnrx::platform::survive_gone_readers();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_effect_spirv <output.cpp>\n");
        return 2;
    }
    const std::vector<tnrx::gfx::EffectShaderSpirv> shaders =
        tnrx::gfx::compile_effect_sources(tnrx::gfx::effect_shader_sources());
    std::ostringstream out;
    out << "// Made by make_effect_spirv when Vanteo was built; do not edit.\n"
           "#include \"gfx/renderer/effects/effect_shaders.h\"\n\n#include <iterator>\n\n"
           "namespace tnrx::gfx {\nnamespace {\n";
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (shaders[i].words.empty()) continue;
        out << "const uint32_t kWords" << i << "[] = {";
        for (size_t w = 0; w < shaders[i].words.size(); ++w) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%08x,", shaders[i].words[w]);
            out << (w % 8 == 0 ? "\n    " : " ") << word;
        }
        out << "\n};\n";
    }
    out << "}  // namespace\n\n"
           "const std::vector<EffectShaderSpirv>& built_effect_shaders() {\n"
           "    static const std::vector<EffectShaderSpirv> shaders = {\n";
    for (size_t i = 0; i < shaders.size(); ++i) {
        const tnrx::gfx::EffectShaderSpirv& s = shaders[i];
        out << "        {" << literal(s.name) << ", " << (s.vertex ? "true" : "false") << ", ";
        if (s.words.empty()) out << "{}, ";
        else out << "{std::begin(kWords" << i << "), std::end(kWords" << i << ")}, ";
        out << literal(s.error) << "},\n";
        if (!s.error.empty()) std::fprintf(stderr, "make_effect_spirv: %s\n", s.error.c_str());
    }
    out << "    };\n    return shaders;\n}\n\n}  // namespace tnrx::gfx\n";
    // Only a complete file replaces the old one, so a failed step leaves no half source behind.
    if (const tnrx::platform::WriteError failure = tnrx::platform::write_file(argv[1], out.str())) {
        std::fprintf(stderr, "make_effect_spirv: %s\n", tnrx::platform::cannot_write_line(failure).c_str());
        return 1;
    }
    return 0;
}
