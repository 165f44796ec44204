// Floating-point moves, sign operations and fsel: bit copies of ps0 into ps0 (ps1 unchanged),
// so NaN payloads, signalling NaNs included, pass untouched apart from the sign bit.
// fsel picks fC when fA >= 0.0 (-0.0 included) and fB otherwise (NaN included).
#pragma once

#include <cstdint>

#include "runtime/ops/ops_fp.h"

namespace tnrx::ops {

TNRX_OP uint64_t ps0_bits(const GuestContext* ctx, unsigned fr) { return f64_bits(ctx->f[fr].ps0); }
TNRX_OP void set_ps0_bits(GuestContext* ctx, unsigned fd, uint64_t bits) {
    ctx->f[fd].ps0 = f64_from_bits(bits);
}

TNRX_OP void fmr(GuestContext* ctx, unsigned fd, unsigned fb) { set_ps0_bits(ctx, fd, ps0_bits(ctx, fb)); }
TNRX_OP void fneg(GuestContext* ctx, unsigned fd, unsigned fb) {
    set_ps0_bits(ctx, fd, ps0_bits(ctx, fb) ^ kF64SignMask);
}
TNRX_OP void fabs(GuestContext* ctx, unsigned fd, unsigned fb) {
    set_ps0_bits(ctx, fd, ps0_bits(ctx, fb) & ~kF64SignMask);
}
TNRX_OP void fnabs(GuestContext* ctx, unsigned fd, unsigned fb) {
    set_ps0_bits(ctx, fd, ps0_bits(ctx, fb) | kF64SignMask);
}
TNRX_OP void fsel(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_ps0_bits(ctx, fd, ctx->f[fa].ps0 >= 0.0 ? ps0_bits(ctx, fc) : ps0_bits(ctx, fb));
}

}  // namespace tnrx::ops
