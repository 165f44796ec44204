// Integer arithmetic and logic on 32-bit registers with wrap-around: additions, constants,
// multiplications (exact high words), logical operations, sign extension, cntlzw (32 for 0).
// No instruction records overflow. Dotted forms are name_rc.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/ops/ops_cr.h"

namespace tnrx::ops {

TNRX_OP void add(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    ctx->r[rd] = ctx->r[ra] + ctx->r[rb];
}
// With ra = 0 the base is the constant 0, not r[0]; li relies on this.
TNRX_OP void addi(GuestContext* ctx, unsigned rd, unsigned ra, int16_t simm) {
    ctx->r[rd] = gpr_or_zero(ctx, ra) + exts16(simm);
}
// The shift drops the sign-extension bits. An addi that supplies the low half sign-extends it, so
// building 0x12348000 takes 0x1235 here and then -0x8000.
TNRX_OP void addis(GuestContext* ctx, unsigned rd, unsigned ra, int16_t simm) {
    ctx->r[rd] = gpr_or_zero(ctx, ra) + (exts16(simm) << 16);
}
TNRX_OP void li(GuestContext* ctx, unsigned rd, int16_t simm) { addi(ctx, rd, 0, simm); }
TNRX_OP void lis(GuestContext* ctx, unsigned rd, int16_t simm) { addis(ctx, rd, 0, simm); }
// The operands run backwards: rA is subtracted from rB.
TNRX_OP void subf(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    ctx->r[rd] = ctx->r[rb] - ctx->r[ra];
}
// Unsigned subtraction wraps, so 0x80000000 negates to itself.
TNRX_OP void neg(GuestContext* ctx, unsigned rd, unsigned ra) { ctx->r[rd] = 0u - ctx->r[ra]; }

// The low 32 bits of a product are the same for signed and unsigned operands, so one unsigned
// multiply serves both.
TNRX_OP void mullw(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    ctx->r[rd] = ctx->r[ra] * ctx->r[rb];
}
TNRX_OP void mulli(GuestContext* ctx, unsigned rd, unsigned ra, int16_t simm) {
    ctx->r[rd] = ctx->r[ra] * exts16(simm);
}
// Each operand is sign-extended before multiplying, and the product's magnitude is at most 2^62,
// so it cannot overflow. For 0xFFFFFFFF times 1 this gives 0xFFFFFFFF, where mulhwu gives 0.
TNRX_OP void mulhw(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    const int64_t p = int64_t(int32_t(ctx->r[ra])) * int64_t(int32_t(ctx->r[rb]));
    ctx->r[rd] = uint32_t(uint64_t(p) >> 32);
}
TNRX_OP void mulhwu(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    ctx->r[rd] = uint32_t((uint64_t(ctx->r[ra]) * ctx->r[rb]) >> 32);
}

// and, or and xor are C++ alternative tokens, hence the trailing underscore.
TNRX_OP void and_(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    // In the logical group the first operand, ra, is the target and rs a source. TNRX_RECORD_FORM
    // depends on that order, as it reads the result back from its first operand.
    ctx->r[ra] = ctx->r[rs] & ctx->r[rb];
}
TNRX_OP void or_(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ctx->r[rs] | ctx->r[rb];
}
TNRX_OP void xor_(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ctx->r[rs] ^ ctx->r[rb];
}
TNRX_OP void nand(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ~(ctx->r[rs] & ctx->r[rb]);
}
TNRX_OP void nor(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ~(ctx->r[rs] | ctx->r[rb]);
}
TNRX_OP void andc(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ctx->r[rs] & ~ctx->r[rb];
}
TNRX_OP void orc(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ctx->r[rs] | ~ctx->r[rb];
}
TNRX_OP void eqv(GuestContext* ctx, unsigned ra, unsigned rs, unsigned rb) {
    ctx->r[ra] = ~(ctx->r[rs] ^ ctx->r[rb]);
}
TNRX_OP void mr(GuestContext* ctx, unsigned ra, unsigned rs) { ctx->r[ra] = ctx->r[rs]; }

// Logical immediates are zero-extended, unlike those of addi: 0x8000 sets bit 15 and leaves the
// upper half alone.
TNRX_OP void ori(GuestContext* ctx, unsigned ra, unsigned rs, uint16_t uimm) {
    ctx->r[ra] = ctx->r[rs] | uimm;
}
// The shift binds tighter than the OR, so only the immediate moves up; the low half of rs passes
// through.
TNRX_OP void oris(GuestContext* ctx, unsigned ra, unsigned rs, uint16_t uimm) {
    ctx->r[ra] = ctx->r[rs] | uint32_t(uimm) << 16;
}
TNRX_OP void xori(GuestContext* ctx, unsigned ra, unsigned rs, uint16_t uimm) {
    ctx->r[ra] = ctx->r[rs] ^ uimm;
}
TNRX_OP void xoris(GuestContext* ctx, unsigned ra, unsigned rs, uint16_t uimm) {
    ctx->r[ra] = ctx->r[rs] ^ uint32_t(uimm) << 16;
}
// andi. and andis. exist only as dotted forms.
TNRX_OP void andi_rc(GuestContext* ctx, unsigned ra, unsigned rs, uint16_t uimm) {
    ctx->r[ra] = ctx->r[rs] & uimm;
    // The mask clears the upper half, so the result is never negative and cr0 gets gt or eq, never
    // lt.
    record_cr0(ctx, ctx->r[ra]);
}
TNRX_OP void andis_rc(GuestContext* ctx, unsigned ra, unsigned rs, uint16_t uimm) {
    ctx->r[ra] = ctx->r[rs] & uint32_t(uimm) << 16;
    // Here lt is possible: it is set when the top bits of both uimm and rs are 1.
    record_cr0(ctx, ctx->r[ra]);
}

// Bits above the low byte are discarded before extending: 0x180 becomes 0xFFFFFF80.
TNRX_OP void extsb(GuestContext* ctx, unsigned ra, unsigned rs) {
    ctx->r[ra] = uint32_t(int32_t(int8_t(ctx->r[rs])));
}
TNRX_OP void extsh(GuestContext* ctx, unsigned ra, unsigned rs) {
    ctx->r[ra] = uint32_t(int32_t(int16_t(ctx->r[rs])));
}
// std::countl_zero is defined for 0 (32), unlike a bare bit scan.
TNRX_OP void cntlzw(GuestContext* ctx, unsigned ra, unsigned rs) {
    // The result runs from 0 to 32, and only a zero input gives 32, so bit 5 of the result is a
    // test for zero.
    ctx->r[ra] = uint32_t(std::countl_zero(ctx->r[rs]));
}

// cr0 is taken from the wrapped result: 0x7FFFFFFF + 1 records lt, although the true sum is
// positive.
TNRX_RECORD_FORM(add_rc, add)
TNRX_RECORD_FORM(subf_rc, subf)
TNRX_RECORD_FORM(neg_rc, neg)
TNRX_RECORD_FORM(mullw_rc, mullw)
TNRX_RECORD_FORM(mulhw_rc, mulhw)
TNRX_RECORD_FORM(mulhwu_rc, mulhwu)
TNRX_RECORD_FORM(and_rc, and_)
TNRX_RECORD_FORM(or_rc, or_)
TNRX_RECORD_FORM(xor_rc, xor_)
TNRX_RECORD_FORM(nand_rc, nand)
TNRX_RECORD_FORM(nor_rc, nor)
TNRX_RECORD_FORM(andc_rc, andc)
TNRX_RECORD_FORM(orc_rc, orc)
TNRX_RECORD_FORM(eqv_rc, eqv)
TNRX_RECORD_FORM(mr_rc, mr)
TNRX_RECORD_FORM(extsb_rc, extsb)
TNRX_RECORD_FORM(extsh_rc, extsh)
TNRX_RECORD_FORM(cntlzw_rc, cntlzw)

}  // namespace tnrx::ops
