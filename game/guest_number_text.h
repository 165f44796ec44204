// Numbers in the patches' switches and scripts, read as the game's C library reads them.
#pragma once

#include <cstdint>

namespace tnrx::game {

// strtoul on a 32-bit unsigned long: a sign negates modulo 2^32, a magnitude beyond 32 bits
// gives 0xFFFFFFFF. *end == text when no digit was read (the result is 0 then).
uint32_t read_u32_number(const char* text, const char** end);

}  // namespace tnrx::game
