// The files of a translated shader in the shader cache, checked before the driver sees
// them: the SPIR-V module's structure and resource bindings, and the .meta description
// (uniform blocks, samplers, attribute inputs) that must declare every binding the module
// uses. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tnrx::gfx {

struct ShaderMeta {
    std::vector<std::pair<uint32_t, uint32_t>> uniform_blocks;  // (slot, size in 16-byte vectors)
    std::vector<std::pair<uint32_t, uint32_t>> samplers;        // (slot, type)
    std::vector<uint32_t> inputs;
};

// Reads the items of a description in order: "ubo slot size", "sampler slot type" and
// "input semantic", words separated by white space. A word of another kind is an item it
// does not know, passed over with the numbers after it. Stops at the first number that is
// missing or not a decimal u32, at a number after a known item's own, and at a NUL byte.
ShaderMeta parse_shader_meta(const std::string& text);

// True when parse_shader_meta reads the text to its end and the text is empty or ends in
// "\n": a file cut short, or one whose bytes never reached the disk, fails.
bool shader_meta_is_whole(const std::string& text);

// One descriptor a module declares: its set, binding and whether it is a uniform buffer
// (else an image or sampler).
struct SpirvBinding {
    uint32_t set = 0, binding = 0;
    bool uniform_buffer = false;
};

// True when the bytes form a whole SPIR-V module (magic, header, every instruction inside
// the file, each instruction read here at least as long as its fixed operands, the last one
// ending a function, every function that the entry points and calls name defined); the
// module's descriptors go to *bindings and the locations of its input variables (built-ins
// left out) to *input_locations.
bool check_spirv(const std::vector<uint8_t>& bytes, std::vector<SpirvBinding>* bindings,
                 std::vector<uint32_t>* input_locations = nullptr);

// True when every descriptor of the module lies in the stage's set and is declared by the
// description: uniform block slot s at binding s, sampler slot s at binding s + 32; and the
// description names each slot once, uniform blocks below 32. For a vertex shader (stage 0)
// every input location of the module must also be one of the description's inputs.
bool meta_covers_module(const ShaderMeta& meta, const std::vector<SpirvBinding>& bindings, uint32_t stage,
                        const std::vector<uint32_t>& input_locations = {});

// "u<slot>" per uniform block then "s<slot>" per sampler (u0u1s0).
std::string set_layout_signature(const ShaderMeta& meta);

// The byte range bound for a uniform block of `vectors` 16-byte vectors, capped at the
// device's maxUniformBufferRange.
uint64_t uniform_buffer_range(uint32_t vectors, uint64_t device_max_range);

}  // namespace tnrx::gfx
