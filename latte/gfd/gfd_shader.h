// GFD shader files: the shaders of one file read into GfdShader records, their shader
// keys and the varying semantics their registers name. Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::latte {

struct GfdUniformBlock {
    std::string name;
    uint32_t slot = 0;
    uint32_t size = 0;
    bool operator==(const GfdUniformBlock&) const = default;
};

struct GfdUniformVar {
    std::string name;
    uint32_t type = 0;
    uint32_t count = 0;
    uint32_t offset = 0;
    uint32_t block_index = 0;
    bool operator==(const GfdUniformVar&) const = default;
};

struct GfdInitialValue {
    std::array<uint32_t, 4> value{};
    uint32_t offset = 0;
    bool operator==(const GfdInitialValue&) const = default;
};

struct GfdLoopVar {
    uint32_t offset = 0;
    uint32_t value = 0;
    bool operator==(const GfdLoopVar&) const = default;
};

struct GfdSamplerVar {
    std::string name;
    uint32_t type = 0;
    uint32_t location = 0;
    bool operator==(const GfdSamplerVar&) const = default;
};

struct GfdAttribVar {
    std::string name;
    uint32_t type = 0;
    uint32_t count = 0;
    uint32_t location = 0;
    bool operator==(const GfdAttribVar&) const = default;
};

// One shader of a GFD file. It owns all its data.
struct GfdShader {
    uint32_t stage = 0;  // 0 vertex, 1 pixel, 2 geometry
    std::vector<uint32_t> regs;
    std::vector<uint8_t> program;
    std::vector<uint8_t> copy_program;
    uint32_t shader_mode = 0;
    uint32_t ring_item_size = 0;
    std::vector<GfdUniformBlock> uniform_blocks;
    std::vector<GfdUniformVar> uniform_vars;
    std::vector<GfdInitialValue> initial_values;
    std::vector<GfdLoopVar> loop_vars;
    std::vector<GfdSamplerVar> sampler_vars;
    std::vector<GfdAttribVar> attrib_vars;
    bool operator==(const GfdShader&) const = default;
};

// Appends the shaders of the GFD file at data (size bytes available) to out. Returns
// false with one of "not a GFD", "block overruns the file", "header field out of range",
// "shader header without a program block" in *error (when given); the caller then
// discards what was appended.
bool parse_gfd(const uint8_t* data, std::size_t size, std::vector<GfdShader>& out,
               std::string* error = nullptr);

// The same, spending from an allowance shared by every parse of one scanned file: one unit
// per block walked and per header, and one per 32 bytes of header and program data. GFDs
// whose block chains run into each other would otherwise make a scan of a file walk the
// same blocks again from every file header. When the allowance runs out the parse fails
// with kGfdWorkSpent and leaves *work_left at 0.
inline constexpr const char* kGfdWorkSpent = "block chains overlap too often; rest of file not scanned";
bool parse_gfd(const uint8_t* data, std::size_t size, std::vector<GfdShader>& out, std::string* error,
               uint64_t& work_left);

// 64-bit FNV-1a over the register words (big-endian) and then the program bytes.
uint64_t shader_key_hash(const GfdShader& shader);
// FNV-1a continued over more bytes; start from kShaderKeyBasis.
constexpr uint64_t kShaderKeyBasis = 0xcbf29ce484222325ull;
uint64_t shader_key_update(uint64_t hash, const uint8_t* bytes, std::size_t size);
// The key as it is written in file names and texts: 16 lower-case hexadecimal digits.
std::string shader_key_text(uint64_t key);

// Output semantics of a vertex or geometry shader (4 per output-identifier word in use,
// at most 40, 255 included); empty for a pixel shader.
std::vector<int> vertex_output_semantics(const GfdShader& shader);
// Input semantics of a pixel shader (at most 32), the position input as 255; empty for
// other stages.
std::vector<int> pixel_input_semantics(const GfdShader& shader);

}  // namespace tnrx::latte
