// Guest loads and stores: big-endian bytes at mem + EA, EA computed modulo 2^32 and
// zero-extended, so no access reaches below mem. No bounds, alignment or permission checks:
// an access to an uncommitted page faults like any host access. The same raw accessors
// read and patch big-endian records in host buffers (mem = the record, ea = the offset).
#pragma once

#include <cstdint>

#include "runtime/ops/ops_base.h"

namespace tnrx::ops {

// Raw big-endian access at one guest address. A 64-bit access is two words, each at its own
// wrapped address, so a doubleword at 0xFFFFFFFC takes its low word from address 0.
TNRX_OP uint8_t load_u8(const uint8_t* mem, uint32_t ea) { return mem[ea]; }
TNRX_OP uint16_t load_u16(const uint8_t* mem, uint32_t ea) {
    uint16_t v;
    __builtin_memcpy(&v, mem + ea, 2);
    return __builtin_bswap16(v);
}
TNRX_OP uint32_t load_u32(const uint8_t* mem, uint32_t ea) {
    uint32_t v;
    __builtin_memcpy(&v, mem + ea, 4);
    return __builtin_bswap32(v);
}
TNRX_OP uint64_t load_u64_words(const uint8_t* mem, uint32_t ea) {
    return uint64_t(load_u32(mem, ea)) << 32 | load_u32(mem, ea + 4u);
}
TNRX_OP void store_u8(uint8_t* mem, uint32_t ea, uint8_t v) { mem[ea] = v; }
TNRX_OP void store_u16(uint8_t* mem, uint32_t ea, uint16_t v) {
    v = __builtin_bswap16(v);
    __builtin_memcpy(mem + ea, &v, 2);
}
TNRX_OP void store_u32(uint8_t* mem, uint32_t ea, uint32_t v) {
    v = __builtin_bswap32(v);
    __builtin_memcpy(mem + ea, &v, 4);
}
TNRX_OP void store_u64_words(uint8_t* mem, uint32_t ea, uint64_t v) {
    store_u32(mem, ea, uint32_t(v >> 32));
    store_u32(mem, ea + 4u, uint32_t(v));
}

// Effective addresses: displacement form (rA|0) + d, indexed form (rA|0) + rB. The update
// forms use rA itself and write EA back into rA after the access.
TNRX_OP uint32_t ea_d(const GuestContext* ctx, unsigned ra, int16_t d) {
    return gpr_or_zero(ctx, ra) + exts16(d);
}
TNRX_OP uint32_t ea_x(const GuestContext* ctx, unsigned ra, unsigned rb) {
    return gpr_or_zero(ctx, ra) + ctx->r[rb];
}

// One access of each instruction at a given EA. Translated code uses these directly when the
// address is a constant known at translation time (lwz_at(ctx, mem, 3, 0x101FDB9C)).
TNRX_OP void lwz_at(GuestContext* ctx, uint8_t* mem, unsigned rd, uint32_t ea) {
    ctx->r[rd] = load_u32(mem, ea);
}
TNRX_OP void lhz_at(GuestContext* ctx, uint8_t* mem, unsigned rd, uint32_t ea) {
    ctx->r[rd] = load_u16(mem, ea);
}
TNRX_OP void lha_at(GuestContext* ctx, uint8_t* mem, unsigned rd, uint32_t ea) {
    ctx->r[rd] = uint32_t(int32_t(int16_t(load_u16(mem, ea))));
}
TNRX_OP void lbz_at(GuestContext* ctx, uint8_t* mem, unsigned rd, uint32_t ea) {
    ctx->r[rd] = load_u8(mem, ea);
}
TNRX_OP void stw_at(GuestContext* ctx, uint8_t* mem, unsigned rs, uint32_t ea) {
    store_u32(mem, ea, ctx->r[rs]);
}
TNRX_OP void sth_at(GuestContext* ctx, uint8_t* mem, unsigned rs, uint32_t ea) {
    store_u16(mem, ea, uint16_t(ctx->r[rs]));
}
TNRX_OP void stb_at(GuestContext* ctx, uint8_t* mem, unsigned rs, uint32_t ea) {
    store_u8(mem, ea, uint8_t(ctx->r[rs]));
}

// The four addressing forms of an access: name rT,d(rA); namex rT,rA,rB; nameu and nameux
// (access at EA, then rA := EA; a store reads rS before the update, so stwu r1,-N(r1)
// stores the old r1).
#define TNRX_ACCESS_FORMS(name)                                                                    \
    TNRX_OP void name(GuestContext* ctx, uint8_t* mem, unsigned t, unsigned ra, int16_t d) {       \
        name##_at(ctx, mem, t, ea_d(ctx, ra, d));                                                  \
    }                                                                                              \
    TNRX_OP void name##x(GuestContext* ctx, uint8_t* mem, unsigned t, unsigned ra, unsigned rb) {  \
        name##_at(ctx, mem, t, ea_x(ctx, ra, rb));                                                 \
    }                                                                                              \
    TNRX_OP void name##u(GuestContext* ctx, uint8_t* mem, unsigned t, unsigned ra, int16_t d) {    \
        const uint32_t ea = ctx->r[ra] + exts16(d);                                                \
        name##_at(ctx, mem, t, ea);                                                                \
        ctx->r[ra] = ea;                                                                           \
    }                                                                                              \
    TNRX_OP void name##ux(GuestContext* ctx, uint8_t* mem, unsigned t, unsigned ra, unsigned rb) { \
        const uint32_t ea = ctx->r[ra] + ctx->r[rb];                                               \
        name##_at(ctx, mem, t, ea);                                                                \
        ctx->r[ra] = ea;                                                                           \
    }

TNRX_ACCESS_FORMS(lwz)
TNRX_ACCESS_FORMS(lhz)
TNRX_ACCESS_FORMS(lha)
TNRX_ACCESS_FORMS(lbz)
TNRX_ACCESS_FORMS(stw)
TNRX_ACCESS_FORMS(sth)
TNRX_ACCESS_FORMS(stb)

// lmw / stmw: one word per register rT..r31, register rT + i at EA + 4i, each address wrapping
// on its own.
TNRX_OP void lmw(GuestContext* ctx, uint8_t* mem, unsigned rd, unsigned ra, int16_t d) {
    const uint32_t ea = ea_d(ctx, ra, d);
    for (unsigned i = rd; i < 32; ++i) ctx->r[i] = load_u32(mem, ea + 4u * (i - rd));
}
TNRX_OP void stmw(GuestContext* ctx, uint8_t* mem, unsigned rs, unsigned ra, int16_t d) {
    const uint32_t ea = ea_d(ctx, ra, d);
    for (unsigned i = rs; i < 32; ++i) store_u32(mem, ea + 4u * (i - rs), ctx->r[i]);
}

}  // namespace tnrx::ops
