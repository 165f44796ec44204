// Shifts and rotates. slw, srw and sraw take a 6-bit amount (rB & 63): 32-63 shift everything
// out (sraw: the sign). sraw and srawi set xer_ca when a negative source loses 1 bits.
// rlwnm rotates by rB & 31. mask(MB, ME) wraps when MB > ME: mask(31, 0) = 0x80000001.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/ops/ops_cr.h"

namespace tnrx::ops {

// Ones from bit mb through bit me, bit 0 being the most significant.
TNRX_OP uint32_t mask(unsigned mb, unsigned me) {
    const uint32_t from_mb = 0xFFFFFFFFu >> (mb & 31);
    const uint32_t to_me = 0xFFFFFFFFu << (31 - (me & 31));
    return (mb & 31) <= (me & 31) ? (from_mb & to_me) : (from_mb | to_me);
}
TNRX_OP uint32_t rotl32(uint32_t x, unsigned k) { return std::rotl(x, int(k & 31)); }

TNRX_OP void slw(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    const unsigned n = ctx->r[rb] & 63;
    ctx->r[ra] = n & 32 ? 0u : ctx->r[rs] << n;
}
TNRX_OP void srw(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    const unsigned n = ctx->r[rb] & 63;
    ctx->r[ra] = n & 32 ? 0u : ctx->r[rs] >> n;
}
// Shared by sraw and srawi; n is 0..63.
TNRX_OP void sraw_by(GuestContext* ctx, unsigned ra, uint32_t s, unsigned n) {
    const bool negative = int32_t(s) < 0;
    if (n & 32) {
        ctx->r[ra] = negative ? 0xFFFFFFFFu : 0u;
        ctx->xer_ca = negative;
        return;
    }
    const uint32_t lost = s & ((1u << n) - 1u);
    ctx->r[ra] = uint32_t(int32_t(s) >> n);
    ctx->xer_ca = negative && lost != 0;
}
TNRX_OP void sraw(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    sraw_by(ctx, ra, ctx->r[rs], ctx->r[rb] & 63);
}
TNRX_OP void srawi(GuestContext* ctx, unsigned ra, unsigned rs, unsigned sh) {
    sraw_by(ctx, ra, ctx->r[rs], sh & 31);
}

TNRX_OP void rlwinm(GuestContext* ctx, unsigned ra, unsigned rs, unsigned sh, unsigned mb, unsigned me) {
    ctx->r[ra] = rotl32(ctx->r[rs], sh) & mask(mb, me);
}
TNRX_OP void rlwnm(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb, unsigned mb, unsigned me) {
    ctx->r[ra] = rotl32(ctx->r[rs], ctx->r[rb]) & mask(mb, me);
}
// rA is an input: bits outside the mask keep their value.
TNRX_OP void rlwimi(GuestContext* ctx, unsigned ra, unsigned rs, unsigned sh, unsigned mb, unsigned me) {
    const uint32_t m = mask(mb, me);
    ctx->r[ra] = (rotl32(ctx->r[rs], sh) & m) | (ctx->r[ra] & ~m);
}

TNRX_RECORD_FORM(slw_rc, slw)
TNRX_RECORD_FORM(srw_rc, srw)
TNRX_RECORD_FORM(sraw_rc, sraw)
TNRX_RECORD_FORM(srawi_rc, srawi)
TNRX_RECORD_FORM(rlwinm_rc, rlwinm)
TNRX_RECORD_FORM(rlwnm_rc, rlwnm)
TNRX_RECORD_FORM(rlwimi_rc, rlwimi)

}  // namespace tnrx::ops
