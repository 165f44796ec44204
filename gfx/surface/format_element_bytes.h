// Element sizes of the guest's surface formats, shared by the surface handlers, the CPU
// surface paths and the GX2 front end.
#pragma once

#include <cstdint>

namespace tnrx::gfx {

// Bytes per element of a surface format in the low 32 bits, bit 32 set for 4x4 blocks.
uint64_t format_element_bytes(uint32_t format);

}  // namespace tnrx::gfx
