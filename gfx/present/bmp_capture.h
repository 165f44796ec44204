// Captures: a 32-bit bottom-up BMP of tightly packed 4-byte texels, written as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_write.h"

namespace tnrx::gfx {

// The 54-byte header of a width x height capture.
std::vector<uint8_t> bmp_header(uint32_t width, uint32_t height);

// Writes texels (rows top first, width x 4 bytes each) as a BMP at path, whole or not at
// all (an old file stays as it was); false when it could not be written, with the
// failure in *failure when given.
bool write_bmp(const std::string& path, const uint8_t* texels, uint32_t width, uint32_t height,
               tnrx::platform::WriteError* failure = nullptr);

// The capture a user asked for (TNRX_SHOT): written as above, then
// "capture: <path> (<w>x<h>)" on stdout, or "capture: cannot write <path>: <reason>" on
// stderr. True when the file was written.
bool save_capture(const std::string& path, const uint8_t* texels, uint32_t width, uint32_t height);

}  // namespace tnrx::gfx
