// Floating-point loads and stores, with the register halves each one writes: lfs fills both
// halves with the loaded single, lfd sets ps0 to the loaded pattern and keeps ps1, stores read
// ps0 only. Doublewords move as two big-endian words, each at its own wrapped address.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/ops/ops_memory.h"

namespace tnrx::ops {

TNRX_OP void lfs_at(GuestContext* ctx, uint8_t* mem, unsigned fd, uint32_t ea) {
    const double v = std::bit_cast<float>(load_u32(mem, ea));  // widening is exact
    ctx->f[fd].ps0 = v;
    ctx->f[fd].ps1 = v;
}
TNRX_OP void lfd_at(GuestContext* ctx, uint8_t* mem, unsigned fd, uint32_t ea) {
    ctx->f[fd].ps0 = f64_from_bits(load_u64_words(mem, ea));
}
// Rounds ps0 to single (to nearest even, denormals kept) before storing.
TNRX_OP void stfs_at(GuestContext* ctx, uint8_t* mem, unsigned fs, uint32_t ea) {
    store_u32(mem, ea, std::bit_cast<uint32_t>(static_cast<float>(ctx->f[fs].ps0)));
}
TNRX_OP void stfd_at(GuestContext* ctx, uint8_t* mem, unsigned fs, uint32_t ea) {
    store_u64_words(mem, ea, f64_bits(ctx->f[fs].ps0));
}
// The low word of ps0's pattern: the integer that fctiwz left there.
TNRX_OP void stfiwx_at(GuestContext* ctx, uint8_t* mem, unsigned fs, uint32_t ea) {
    store_u32(mem, ea, uint32_t(f64_bits(ctx->f[fs].ps0)));
}

TNRX_ACCESS_FORMS(lfs)
TNRX_ACCESS_FORMS(lfd)
TNRX_ACCESS_FORMS(stfs)
TNRX_ACCESS_FORMS(stfd)

TNRX_OP void stfiwx(GuestContext* ctx, uint8_t* mem, unsigned fs, unsigned ra, unsigned rb) {
    stfiwx_at(ctx, mem, fs, ea_x(ctx, ra, rb));
}

}  // namespace tnrx::ops
