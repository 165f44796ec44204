// ps_merge10 fD,fA,fB: fD = (fA.ps1, fB.ps0) as raw 64-bit patterns, no rounding and no NaN
// quieting. With one register in all three places it exchanges the halves, as the callee-save
// sequence (stfd, ps_merge10, stfs; restored by lfs, lfd) needs.
#pragma once

#include <cstdint>

#include "runtime/ops/ops_base.h"

namespace tnrx::ops {

TNRX_OP void ps_merge10(GuestContext* ctx, unsigned fd, unsigned fa, unsigned fb) {
    const uint64_t new_ps0 = f64_bits(ctx->f[fa].ps1);
    const uint64_t new_ps1 = f64_bits(ctx->f[fb].ps0);
    ctx->f[fd].ps0 = f64_from_bits(new_ps0);
    ctx->f[fd].ps1 = f64_from_bits(new_ps1);
}

}  // namespace tnrx::ops
