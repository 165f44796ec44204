// The CRC-32 that names textures in packs and dumps: reflected polynomial 0xEDB88320,
// initial value all ones, final inversion (the common zip checksum). 0 for no bytes.
#pragma once

#include <cstdint>

namespace tnrx::gfx {

uint32_t texture_crc32(const uint8_t* data, uint64_t n);

}  // namespace tnrx::gfx
