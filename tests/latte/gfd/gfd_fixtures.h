// GFD fixtures made by code: shaders of each stage with every table filled, and a file
// holding them.
#pragma once

#include <cstdint>
#include <vector>

#include "latte/gfd/gfd_shader.h"

namespace tnrx::latte::test {

using Bytes = std::vector<uint8_t>;

// A vertex shader with two outputs words, attributes, uniform blocks and every table.
GfdShader vertex_fixture();
// A pixel shader with inputs, a sampler and a uniform block.
GfdShader pixel_fixture();
// A geometry shader with a copy program.
GfdShader geometry_fixture();
// A GFD file with the three fixtures in that order.
Bytes three_shader_file();

void put_be32(Bytes& b, std::size_t at, uint32_t w);
uint32_t get_be32(const Bytes& b, std::size_t at);

}  // namespace tnrx::latte::test
