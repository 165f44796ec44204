// Control transfers of translated code, as helpers named by mnemonic in tnrx::ops. The
// host call stack carries the guest's return path: a guest call (bl, bctrl) is a host
// call with lr set first, a return (blr) is a host `return;`, and a branch that leaves
// the function (b, bctr, falling into the next entry) is a host tail call written
// `return b(ctx, mem, guest_02000100);`. lr is stored as the guest instructions say but
// never used to find the way back. Guest code compiles at -O2 (tnrx_guest_flags), which
// turns those tail calls into jumps, so chains of them run in constant host stack.
//
//   bl 0x02000100 (at 0x02000054)   bl(ctx, mem, guest_02000100, 0x02000058);
//   bl to an import entry           bl(ctx, mem, import_coreinit_OSGetTime, 0x02000058);
//   b 0x02000100 (another entry)    return b(ctx, mem, guest_02000100);
//   mtctr r12; bctrl (at 0x..60)    mtctr(ctx, 12); bctrl(ctx, mem, 0x02000064);
//   bctr                            return bctr(ctx, mem);
//   beq cr1, L                      if (bc_true(ctx, 4 * 1 + 2)) goto L;
//   bnelr                           if (bc_false(ctx, 2)) return;
//   beq <another entry>             if (bc_true(ctx, 2)) return b(ctx, mem, guest_02000100);
//   bdnz L                          if (bdnz(ctx)) goto L;
#pragma once

#include <cstdint>

#include "runtime/calls/guest_call.h"
#include "runtime/guest_context.h"

namespace tnrx::ops {

// bl: lr := the address after the bl, then the target's host function (its hook
// trampoline for a hookable function, its import stub for an import entry).
[[gnu::always_inline]] inline void bl(GuestContext* ctx, uint8_t* mem, GuestFn target,
                                      uint32_t return_address) {
    ctx->lr = return_address;
    target(ctx, mem);
}

// b to another entry: lr is left alone, so the target returns to this function's caller.
[[gnu::always_inline]] inline void b(GuestContext* ctx, uint8_t* mem, GuestFn target) { target(ctx, mem); }

// bctrl: lr := the address after the bctrl, then call_guest on the target in ctr.
[[gnu::always_inline]] inline void bctrl(GuestContext* ctx, uint8_t* mem, uint32_t return_address) {
    ctx->lr = return_address;
    call_guest(ctx, mem, ctx->ctr);
}

// bctr outside a branch table: call_guest on ctr as a tail transfer, lr untouched.
[[gnu::always_inline]] inline void bctr(GuestContext* ctx, uint8_t* mem) { call_guest(ctx, mem, ctx->ctr); }

// bc on one condition bit BI (4 x field + 0 lt, 1 gt, 2 eq, 3 so): branch-if-true and
// branch-if-false. The same tests guard conditional returns and tail transfers.
[[gnu::always_inline]] inline bool bc_true(const GuestContext* ctx, unsigned bi) { return ctx->cr[bi] != 0; }
[[gnu::always_inline]] inline bool bc_false(const GuestContext* ctx, unsigned bi) { return ctx->cr[bi] == 0; }

// bdnz / bdz: ctr := ctr - 1 (wrapping), then whether the branch is taken. A loop
// entered with ctr = 1 runs once and leaves ctr = 0; with ctr = 0 it runs 2^32 times.
[[gnu::always_inline]] inline bool bdnz(GuestContext* ctx) { return --ctx->ctr != 0; }
[[gnu::always_inline]] inline bool bdz(GuestContext* ctx) { return --ctx->ctr == 0; }

// mtctr rS, mfctr rD, mtlr rS, mflr rD.
[[gnu::always_inline]] inline void mtctr(GuestContext* ctx, unsigned rs) { ctx->ctr = ctx->r[rs]; }
[[gnu::always_inline]] inline void mfctr(GuestContext* ctx, unsigned rd) { ctx->r[rd] = ctx->ctr; }
[[gnu::always_inline]] inline void mtlr(GuestContext* ctx, unsigned rs) { ctx->lr = ctx->r[rs]; }
[[gnu::always_inline]] inline void mflr(GuestContext* ctx, unsigned rd) { ctx->r[rd] = ctx->lr; }

}  // namespace tnrx::ops
