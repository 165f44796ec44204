// GFD file writer for tests and the sample title: shaders as header and program blocks,
// laid out the way parse_gfd reads them, plus raw blocks for malformed fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "latte/gfd/gfd_shader.h"

namespace tnrx::latte {

// The data of a shader header block: register words, program size, mode word, table
// counts and pointers, ring item size, then the tables and their names.
std::vector<uint8_t> gfd_header_data(const GfdShader& shader);

class GfdWriter {
public:
    // A block of any type with the given data (32-byte block header).
    void add_block(uint32_t type, const std::vector<uint8_t>& data);
    // The shader's header block, then its program block and, for a geometry shader with
    // a copy program, the copy-program block.
    void add_shader(const GfdShader& shader);
    // The file: "Gfx2" header, the blocks, and an end block when end_block is true.
    std::vector<uint8_t> finish(bool end_block = true) const;

private:
    std::vector<uint8_t> blocks_;
};

// Shader source text: directives that describe GFD shaders, each followed by its program
// in the assembler's text form (latte_asm.h). Directives start with '.' at column 0:
//   .vertex | .pixel | .geometry     begins a shader (mode 1, registers zero)
//   .mode N                          shader_mode
//   .reg N VALUE                     register word N
//   .outputs S...                    vertex/geometry output semantics (4 per word, 255 pads)
//   .inputs S...                     pixel input semantics (one input word each)
//   .vertex_attribs S...             vertex attribute semantics (the fetch slots)
//   .ring_item_size N
//   .uniform_block NAME SLOT SIZE    .uniform_var NAME TYPE COUNT OFFSET BLOCK
//   .initial_value OFFSET V0 V1 V2 V3    .loop_var OFFSET VALUE
//   .sampler NAME TYPE LOCATION      .attrib NAME TYPE COUNT LOCATION
//   .copy                            the lines after it are the geometry copy program
// Returns false with "line N: reason" in *error.
bool parse_shader_source(std::string_view text, std::vector<GfdShader>& out, std::string* error = nullptr);
// Whether the text holds shader directives (else it is a bare program).
bool is_shader_source(std::string_view text);

}  // namespace tnrx::latte
