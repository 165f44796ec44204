// The one reader of the numbers in the TNRX_ variables' values (a whole value, or each
// number of a list or script). Each reads a number at the start of text as the C library
// does (leading white space, a sign, "0x" for base 16 or 0, the longest number there, in
// the C locale whatever the process locale), and sets *end past it (to text when no number
// was read; the result is then 0). Any thread.
#pragma once

#include <cstdint>

#include "platform/env_vars.h"

namespace tnrx::env {

// strtoul where unsigned long has 32 bits: a sign negates modulo 2^32, and a magnitude
// beyond 32 bits saturates to 4294967295 (it never wraps to a small number).
uint32_t read_u32(const char* text, int base, const char** end = nullptr);
// strtol where long has 32 bits: beyond the range, the nearest end of it.
int32_t read_i32(const char* text, int base, const char** end = nullptr);
// strtod in the C locale.
double read_real(const char* text, const char** end = nullptr);

// A number variable's value read by those, or `absent` when the variable is not set.
uint32_t u32(Var v, int base, uint32_t absent = 0);
double real(Var v, double absent = 0);

}  // namespace tnrx::env
