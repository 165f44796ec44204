// Carrying additions and subtractions: the sum of zero-extended 32-bit terms in 64 bits, the
// result its low word and xer_ca its bit 32 (subtraction as ~rA + rB + 1).
#pragma once

#include <cstdint>

#include "runtime/ops/ops_cr.h"

namespace tnrx::ops {

// The largest sum any caller here can form is 0xFFFFFFFF + 0xFFFFFFFF + 1 = 0x1FFFFFFFF, so the
// shift leaves 0 or 1. Callers read their operands and the old carry into sum first, so rd may
// name a source register.
TNRX_OP void set_carry_sum(GuestContext* ctx, unsigned rd, uint64_t sum) {
    ctx->r[rd] = uint32_t(sum);
    ctx->xer_ca = uint8_t(sum >> 32);
}

TNRX_OP void addc(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    set_carry_sum(ctx, rd, uint64_t(ctx->r[ra]) + ctx->r[rb]);
}
TNRX_OP void addic(GuestContext* ctx, unsigned rd, unsigned ra, int16_t simm) {
    set_carry_sum(ctx, rd, uint64_t(ctx->r[ra]) + exts16(simm));
}
// The complement is taken in 32 bits before widening; widened first, its high ones would spoil the
// carry. A carry of 1 means no borrow: rA = 3, rB = 5 gives 0xFFFFFFFC + 5 + 1 = 0x100000002,
// result 2.
TNRX_OP void subfc(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    set_carry_sum(ctx, rd, uint64_t(~ctx->r[ra]) + ctx->r[rb] + 1);
}
TNRX_OP void subfic(GuestContext* ctx, unsigned rd, unsigned ra, int16_t simm) {
    set_carry_sum(ctx, rd, uint64_t(~ctx->r[ra]) + exts16(simm) + 1);
}
TNRX_OP void adde(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    set_carry_sum(ctx, rd, uint64_t(ctx->r[ra]) + ctx->r[rb] + ctx->xer_ca);
}
TNRX_OP void addze(GuestContext* ctx, unsigned rd, unsigned ra) {
    set_carry_sum(ctx, rd, uint64_t(ctx->r[ra]) + ctx->xer_ca);
}
TNRX_OP void subfe(GuestContext* ctx, unsigned rd, unsigned ra, unsigned rb) {
    set_carry_sum(ctx, rd, uint64_t(~ctx->r[ra]) + ctx->r[rb] + ctx->xer_ca);
}
TNRX_OP void subfze(GuestContext* ctx, unsigned rd, unsigned ra) {
    set_carry_sum(ctx, rd, uint64_t(~ctx->r[ra]) + ctx->xer_ca);
}

// cr0 reflects the 32-bit result alone; xer_ca stays as the base form set it.
TNRX_RECORD_FORM(addc_rc, addc)
TNRX_RECORD_FORM(addic_rc, addic)
TNRX_RECORD_FORM(subfc_rc, subfc)
TNRX_RECORD_FORM(adde_rc, adde)
TNRX_RECORD_FORM(addze_rc, addze)
TNRX_RECORD_FORM(subfe_rc, subfe)
TNRX_RECORD_FORM(subfze_rc, subfze)

}  // namespace tnrx::ops
