// Scalar floating-point arithmetic on ps0 in the host's default environment (round to
// nearest even, exceptions masked, denormals kept). Double results write ps0 only; single
// results are the double result rounded once more to single, written to both halves. The
// multiply-add family is always one fused fma; plain a*b+c must never be contracted, so
// guest code builds with -ffp-contract=off.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/ops/ops_base.h"

namespace tnrx::ops {

constexpr uint64_t kF64SignMask = 0x8000000000000000ull;

// single(x): x rounded to single precision and widened back (exact). A NaN stays a NaN, quiet.
TNRX_OP double single(double x) { return static_cast<double>(static_cast<float>(x)); }
// neg(x): the sign bit flipped, nothing else (NaNs and zeros included).
TNRX_OP double flip_sign(double x) { return f64_from_bits(f64_bits(x) ^ kF64SignMask); }

TNRX_OP void set_ps0(GuestContext* ctx, unsigned fd, double v) { ctx->f[fd].ps0 = v; }
TNRX_OP void set_single_result(GuestContext* ctx, unsigned fd, double single_value) {
    ctx->f[fd].ps0 = single_value;
    ctx->f[fd].ps1 = single_value;
}

// Double precision: ps0 := result, ps1 unchanged.
TNRX_OP void fadd(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    set_ps0(ctx, fd, ctx->f[fa].ps0 + ctx->f[fb].ps0);
}
TNRX_OP void fsub(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    set_ps0(ctx, fd, ctx->f[fa].ps0 - ctx->f[fb].ps0);
}
TNRX_OP void fmul(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc) {
    set_ps0(ctx, fd, ctx->f[fa].ps0 * ctx->f[fc].ps0);
}
TNRX_OP void fdiv(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    set_ps0(ctx, fd, ctx->f[fa].ps0 / ctx->f[fb].ps0);
}
TNRX_OP void fmadd(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_ps0(ctx, fd, std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, ctx->f[fb].ps0));
}
TNRX_OP void fmsub(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_ps0(ctx, fd, std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, flip_sign(ctx->f[fb].ps0)));
}
TNRX_OP void fnmadd(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_ps0(ctx, fd, flip_sign(std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, ctx->f[fb].ps0)));
}
TNRX_OP void fnmsub(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_ps0(ctx, fd, flip_sign(std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, flip_sign(ctx->f[fb].ps0))));
}

// Single precision: the operation on the full doubles, then single(), into both halves.
TNRX_OP void fadds(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    set_single_result(ctx, fd, single(ctx->f[fa].ps0 + ctx->f[fb].ps0));
}
TNRX_OP void fsubs(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    set_single_result(ctx, fd, single(ctx->f[fa].ps0 - ctx->f[fb].ps0));
}
TNRX_OP void fmuls(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc) {
    set_single_result(ctx, fd, single(ctx->f[fa].ps0 * ctx->f[fc].ps0));
}
TNRX_OP void fdivs(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    set_single_result(ctx, fd, single(ctx->f[fa].ps0 / ctx->f[fb].ps0));
}
TNRX_OP void fmadds(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_single_result(ctx, fd, single(std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, ctx->f[fb].ps0)));
}
TNRX_OP void fmsubs(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_single_result(ctx, fd, single(std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, flip_sign(ctx->f[fb].ps0))));
}
// The negated forms negate after rounding to single.
TNRX_OP void fnmadds(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_single_result(ctx, fd, flip_sign(single(std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, ctx->f[fb].ps0))));
}
TNRX_OP void fnmsubs(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fc, unsigned fb) {
    set_single_result(ctx, fd,
                      flip_sign(single(std::fma(ctx->f[fa].ps0, ctx->f[fc].ps0, flip_sign(ctx->f[fb].ps0)))));
}
TNRX_OP void frsp(GuestContext* ctx, unsigned fd, unsigned fb) {
    set_single_result(ctx, fd, single(ctx->f[fb].ps0));
}

}  // namespace tnrx::ops
