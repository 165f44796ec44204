// Traps (tw, twi). Each ends the run with "recomp: guest trap (tw/twi) at %08X" naming
// the trap instruction's address when its condition holds; nothing after it runs. A trap
// that always fires (TO = 31) is `trap(address)` and ends its block.
//   tw 31,r0,r0 at 0x020000C4     trap(0x020000C4);
//   twi 4,r3,0 at 0x02000010      twi(ctx, 4, 3, 0, 0x02000010);
//   tw 16,r3,r4 at 0x02000020     tw(ctx, 16, 3, 4, 0x02000020);
#pragma once

#include <cstdint>

#include "runtime/hle/fatal.h"
#include "runtime/guest_context.h"

namespace tnrx::ops {

[[noreturn, gnu::always_inline]] inline void trap(uint32_t trap_address) { fatal_guest_trap(trap_address); }

// TO bits: 16 signed less, 8 signed greater, 4 equal, 2 unsigned less, 1 unsigned greater.
[[gnu::always_inline]] inline bool trap_condition(unsigned to, uint32_t a, uint32_t b) {
    const int32_t sa = static_cast<int32_t>(a);
    const int32_t sb = static_cast<int32_t>(b);
    return ((to & 16) && sa < sb) || ((to & 8) && sa > sb) || ((to & 4) && a == b) || ((to & 2) && a < b) ||
           ((to & 1) && a > b);
}

// tw TO, rA, rB
[[gnu::always_inline]] inline void tw(const GuestContext* ctx, unsigned to, unsigned ra, unsigned rb,
                                      uint32_t trap_address) {
    if (trap_condition(to, ctx->r[ra], ctx->r[rb])) fatal_guest_trap(trap_address);
}

// twi TO, rA, SIMM (the immediate sign-extended to 32 bits)
[[gnu::always_inline]] inline void twi(const GuestContext* ctx, unsigned to, unsigned ra, int16_t simm,
                                       uint32_t trap_address) {
    const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(simm));
    if (trap_condition(to, ctx->r[ra], b)) fatal_guest_trap(trap_address);
}

}  // namespace tnrx::ops
