// Branch tables (the guest's switch idiom: ctr := base + 4 x index; bctr). Translated
// code dispatches with a host switch on the entry number of the target in ctr:
//
//   mtctr(ctx, 12);
//   switch (bctr_entry(ctx, 0x02000080)) {
//   case 0: goto L_02000090;                            // inside this function
//   case 1: return b(ctx, mem, guest_02000100);         // another entry; lr kept
//   default: bctr_miss(ctx);                            // beyond the resolved entries
//   }
#pragma once

#include <cstdint>

#include "runtime/hle/fatal.h"
#include "runtime/guest_context.h"

namespace tnrx::ops {

// The entry number of the target in ctr: (ctr - base) / 4 on 32-bit values, so an index
// of 2^30 + k selects entry k as the guest would, and an index of -1 gives a number far
// beyond any table.
[[gnu::always_inline]] inline uint32_t bctr_entry(const GuestContext* ctx, uint32_t base) {
    return (ctx->ctr - base) / 4;
}

// The switch's default: ends the run with the not-recompiled message of the target.
[[noreturn, gnu::always_inline]] inline void bctr_miss(const GuestContext* ctx) {
    fatal_not_recompiled(ctx->ctr);
}

}  // namespace tnrx::ops
