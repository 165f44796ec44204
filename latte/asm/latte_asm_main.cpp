// tnrx_latte_asm: assembles shader text into GFD files or bare microcode, and prints
// microcode or the shaders of a GFD file in the assembler's text form.
//   tnrx_latte_asm <source.txt> <output>   a source with .vertex/.pixel/.geometry
//                                           directives gives a GFD file, else microcode
//   tnrx_latte_asm -d <microcode.bin>       disassembly on stdout
//   tnrx_latte_asm -g <file.gfd>            each shader's stage, key and disassembly
// Exit code 0, 1 when the input cannot be read or is no program (its listing then ends in
// "; error:" lines) or the output cannot be written, 2 for wrong arguments.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "latte/asm/gfd_writer.h"
#include "latte/asm/latte_asm.h"
#include "latte/decode/latte_program.h"
#include "latte/gfd/gfd_shader.h"
#include "platform/file_write.h"
#include "platform/gone_reader.h"
#include "platform/text_format.h"

namespace {

bool read_file(const char* path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// False when the bytes are no whole program: what decoded is listed, then the errors.
bool print_program(const std::vector<uint8_t>& bytes) {
    const tnrx::latte::LatteProgram p = tnrx::latte::decode_latte_program(bytes.data(), bytes.size());
    std::fputs(tnrx::latte::disassemble_latte(p).c_str(), stdout);
    for (const std::string& e : p.errors) std::printf("; error: %s\n", e.c_str());
    return p.errors.empty();
}

// "tnrx_latte_asm: <text>" on stderr, the user's path in it escaped.
int fail(const std::string& text) {
    std::fprintf(stderr, "tnrx_latte_asm: %s\n", tnrx::platform::escaped_for_report(text).c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tnrx_latte_asm <source.txt> <output>\n"
                 "       tnrx_latte_asm -d <microcode.bin>\n"
                 "       tnrx_latte_asm -g <file.gfd>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tnrx::platform::survive_gone_readers();
    if (argc != 3) return usage();
    const std::string mode = argv[1];
    std::vector<uint8_t> input;
    const char* in_path = mode == "-d" || mode == "-g" ? argv[2] : argv[1];
    if (!read_file(in_path, input)) return fail(std::string("cannot read ") + in_path);
    if (mode == "-d") return print_program(input) ? 0 : 1;
    if (mode == "-g") {
        std::vector<tnrx::latte::GfdShader> shaders;
        std::string error;
        if (!tnrx::latte::parse_gfd(input.data(), input.size(), shaders, &error))
            return fail(std::string(in_path) + ": " + error);
        static const char* const kStages[] = {"vertex", "pixel", "geometry"};
        bool whole = true;
        for (const auto& s : shaders) {
            std::printf("; %s shader %s\n", kStages[s.stage],
                        tnrx::latte::shader_key_text(tnrx::latte::shader_key_hash(s)).c_str());
            whole = print_program(s.program) && whole;
            if (!s.copy_program.empty()) {
                std::printf("; copy program\n");
                whole = print_program(s.copy_program) && whole;
            }
        }
        return whole ? 0 : 1;
    }
    const std::string text(input.begin(), input.end());
    std::string error;
    std::vector<uint8_t> output;
    if (tnrx::latte::is_shader_source(text)) {
        std::vector<tnrx::latte::GfdShader> shaders;
        if (!tnrx::latte::parse_shader_source(text, shaders, &error))
            return fail(std::string(argv[1]) + ": " + error);
        tnrx::latte::GfdWriter writer;
        for (const auto& s : shaders) writer.add_shader(s);
        output = writer.finish();
    } else if (!tnrx::latte::assemble_latte(text, output, &error)) {
        return fail(std::string(argv[1]) + ": " + error);
    }
    // Whole or not at all: a failed run leaves an older output as it was.
    if (const tnrx::platform::WriteError failure =
            tnrx::platform::write_file(argv[2], output.data(), output.size()))
        return fail(tnrx::platform::cannot_write_line(failure));
    return 0;
}
