// Shared pieces of the per-instruction helpers: the force-inline marker, the rA|0 operand,
// immediate extension and raw access to the 64-bit pattern of a floating-point half.
// Every helper is defined for every input; none calls the runtime.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/guest_context.h"

// Translated code calls one helper per guest instruction: each must dissolve into its caller.
#define TNRX_OP [[gnu::always_inline]] inline

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "guest helpers need exact IEEE arithmetic: do not build guest code with fast-math"
#endif

namespace tnrx::ops {

// The base operand of addi, addis and the non-update addressing forms: field 0 means 0.
TNRX_OP uint32_t gpr_or_zero(const GuestContext* ctx, unsigned ra) { return ra == 0 ? 0u : ctx->r[ra]; }

// EXTS of a 16-bit immediate, as an unsigned 32-bit value.
TNRX_OP uint32_t exts16(int16_t i) { return static_cast<uint32_t>(static_cast<int32_t>(i)); }

TNRX_OP uint64_t f64_bits(double v) { return std::bit_cast<uint64_t>(v); }
TNRX_OP double f64_from_bits(uint64_t b) { return std::bit_cast<double>(b); }

}  // namespace tnrx::ops
