// Condition register: one byte (0 or 1) per CR bit, field n at cr[4n..4n+3] = lt, gt, eq, so.
// Integer compares and record forms copy xer_so into so; pack_cr builds the mfcr word.
#pragma once

#include <cstdint>

#include "runtime/ops/ops_base.h"

// The guest's 32-bit CR word: cr[b] at bit 31 - b (cr0.lt is the most significant bit).
inline uint32_t pack_cr(const GuestContext* ctx) {
    uint32_t word = 0;
    for (unsigned g = 0; g < 4; ++g) {
        uint64_t eight;  // cr[8g..8g+7] as one little-endian word, each byte 0 or 1
        __builtin_memcpy(&eight, &ctx->cr[8 * g], 8);
        // Moves byte i's bit to bit 63 - i; the partial products never overlap, so no carries.
        word |= uint32_t((eight * 0x8040201008040201ull) >> 56) << (24 - 8 * g);
    }
    return word;
}

namespace tnrx::ops {

// Writes all four bytes of field crf.
TNRX_OP void set_cr_field(GuestContext* ctx, unsigned crf, bool lt, bool gt, bool eq, bool so) {
    uint8_t* f = &ctx->cr[4 * crf];
    f[0] = lt;
    f[1] = gt;
    f[2] = eq;
    f[3] = so;
}

// The dotted forms: cr0 from the signed comparison of the 32-bit result with 0.
TNRX_OP void record_cr0(GuestContext* ctx, uint32_t result) {
    const int32_t s = int32_t(result);
    set_cr_field(ctx, 0, s<0, s> 0, s == 0, ctx->xer_so);
}

TNRX_OP void cmp_signed(GuestContext* ctx, unsigned crf, uint32_t a, uint32_t b) {
    const int32_t sa = int32_t(a), sb = int32_t(b);
    set_cr_field(ctx, crf, sa<sb, sa> sb, a == b, ctx->xer_so);
}
TNRX_OP void cmp_unsigned(GuestContext* ctx, unsigned crf, uint32_t a, uint32_t b) {
    set_cr_field(ctx, crf, a<b, a> b, a == b, ctx->xer_so);
}

TNRX_OP void cmpw(GuestContext* ctx, unsigned crf, unsigned ra, unsigned rb) {
    cmp_signed(ctx, crf, ctx->r[ra], ctx->r[rb]);
}
TNRX_OP void cmpwi(GuestContext* ctx, unsigned crf, unsigned ra, int16_t simm) {
    cmp_signed(ctx, crf, ctx->r[ra], exts16(simm));
}
TNRX_OP void cmplw(GuestContext* ctx, unsigned crf, unsigned ra, unsigned rb) {
    cmp_unsigned(ctx, crf, ctx->r[ra], ctx->r[rb]);
}
TNRX_OP void cmplwi(GuestContext* ctx, unsigned crf, unsigned ra, uint16_t uimm) {
    cmp_unsigned(ctx, crf, ctx->r[ra], uimm);
}

// crclr b (crxor b,b,b) and crset b (creqv b,b,b); the game uses them on bit 6 before
// variadic calls.
TNRX_OP void crclr(GuestContext* ctx, unsigned bit) { ctx->cr[bit] = 0; }
TNRX_OP void crset(GuestContext* ctx, unsigned bit) { ctx->cr[bit] = 1; }

TNRX_OP void mfcr(GuestContext* ctx, unsigned rd) { ctx->r[rd] = pack_cr(ctx); }

}  // namespace tnrx::ops

// name_rc: the dotted form of an instruction whose first operand is its target GPR: the same
// result, then cr0 from it.
#define TNRX_RECORD_FORM(dotted, base)                                 \
    template <typename... Rest>                                        \
    TNRX_OP void dotted(GuestContext* ctx, unsigned t, Rest... rest) { \
        base(ctx, t, rest...);                                         \
        record_cr0(ctx, ctx->r[t]);                                    \
    }
