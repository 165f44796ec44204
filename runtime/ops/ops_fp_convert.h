// fctiwz: ps0 to a signed 32-bit integer, rounding toward zero, saturating (NaN gives
// 0x80000000), as the pattern 0xFFF80000:integer in ps0; ps1 unchanged. Plain C++
// double-to-int conversion is undefined out of range, so the bounds are tested first.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/ops/ops_fp_bits.h"

namespace tnrx::ops {

TNRX_OP uint32_t fctiwz_value(double b) {
    if (std::isnan(b)) return 0x80000000u;
    if (b >= 2147483647.0) return 0x7FFFFFFFu;
    if (b <= -2147483648.0) return 0x80000000u;
    return uint32_t(int32_t(std::trunc(b)));
}

TNRX_OP void fctiwz(GuestContext* ctx, unsigned fd, unsigned fb) {
    set_ps0_bits(ctx, fd, 0xFFF8000000000000ull | fctiwz_value(ctx->f[fb].ps0));
}

}  // namespace tnrx::ops
