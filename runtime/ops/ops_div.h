// Guarded division: the guard runs before the host divide, so it never traps. divw by 0 and
// 0x80000000 / -1 give rA >> 31 (arithmetic): 0 or 0xFFFFFFFF; divwu by 0 gives 0.
#pragma once

#include <cstdint>

#include "runtime/ops/ops_cr.h"

namespace tnrx::ops {

TNRX_OP uint32_t divw_value(uint32_t a, uint32_t b) {
    if (b == 0 || (a == 0x80000000u && b == 0xFFFFFFFFu)) return uint32_t(int32_t(a) >> 31);
    return uint32_t(int32_t(a) / int32_t(b));
}
TNRX_OP uint32_t divwu_value(uint32_t a, uint32_t b) { return b == 0 ? 0u : a / b; }

TNRX_OP void divw(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    ctx->r[rd] = divw_value(ctx->r[ra], ctx->r[rb]);
}
TNRX_OP void divwu(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    ctx->r[rd] = divwu_value(ctx->r[ra], ctx->r[rb]);
}

TNRX_RECORD_FORM(divw_rc, divw)
TNRX_RECORD_FORM(divwu_rc, divwu)

}  // namespace tnrx::ops
