// Captures: a 32-bit bottom-up BMP of tightly packed 4-byte texels, written as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::gfx {

// The 54-byte header of a width x height capture.
std::vector<uint8_t> bmp_header(uint32_t width, uint32_t height);

// Writes texels (rows top first, width x 4 bytes each) as a BMP at path, truncating it;
// false when the file cannot be opened or written.
bool write_bmp(const std::string& path, const uint8_t* texels, uint32_t width, uint32_t height);

}  // namespace tnrx::gfx
