// lwarx / stwcx.: a value-based reservation. lwarx records EA and the raw big-endian word;
// stwcx. stores only while that reservation is held at the same EA and the word still holds
// the recorded value, by one sequentially consistent 32-bit compare-and-exchange. cr0.eq
// reports success; the reservation is dropped either way. EA must be word-aligned, as the
// guest requires.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/ops/ops_cr.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::ops {

TNRX_OP std::atomic_ref<uint32_t> guest_word(uint8_t* mem, uint32_t ea) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(mem + ea));
}

TNRX_OP void lwarx(GuestContext* ctx, uint8_t* mem, unsigned rd, unsigned ra, unsigned rb) {
    const uint32_t ea = ea_x(ctx, ra, rb);
    // A relaxed atomic load is the same single plain load on the host, and keeps the read
    // well-defined against other threads' compare-and-exchange on the word.
    const uint32_t raw = guest_word(mem, ea).load(std::memory_order_relaxed);
    ctx->reserve_addr = ea;
    ctx->reserve_value = raw;
    ctx->reserve_valid = 1;
    ctx->r[rd] = __builtin_bswap32(raw);
}

TNRX_OP void stwcx_rc(GuestContext* ctx, uint8_t* mem, unsigned rs, unsigned ra, unsigned rb) {
    const uint32_t ea = ea_x(ctx, ra, rb);
    bool stored = false;
    if (ctx->reserve_valid && ea == ctx->reserve_addr) {
        uint32_t expected = ctx->reserve_value;
        stored = guest_word(mem, ea).compare_exchange_strong(expected, __builtin_bswap32(ctx->r[rs]),
                                                             std::memory_order_seq_cst);
    }
    ctx->reserve_valid = 0;
    set_cr_field(ctx, 0, false, false, stored, ctx->xer_so);
}

}  // namespace tnrx::ops
