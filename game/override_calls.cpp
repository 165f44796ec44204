/*
 * Runs guest code on the caller's registers and puts them all back, leaving only the returned r3
 * and changes to guest memory.
 */
#include "game/override_calls.h"

#include "runtime/calls/guest_call.h"

namespace tnrx::game {
namespace {

template <class Call>
uint32_t with_saved_context(GuestContext* ctx, std::initializer_list<uint32_t> args, bool with_scratch,
                            Call call) {
    const GuestContext saved = *ctx;
    if (with_scratch) ctx->r[1] -= 64;
    uint32_t reg = 3;
    // Arguments go to registers only: {5, 7} sets r3 to 5 and r4 to 7.
    for (uint32_t value : args) ctx->r[reg++] = value;
    call();
    // Must be read before the restore overwrites it.
    const uint32_t result = ctx->r[3];
    *ctx = saved;
    return result;
}

}  // namespace

uint32_t call_saved(GuestContext* ctx, uint8_t* mem, GuestFn fn, std::initializer_list<uint32_t> args,
                    bool with_scratch) {
    return with_saved_context(ctx, args, with_scratch, [&] { fn(ctx, mem); });
}

uint32_t call_saved_at(GuestContext* ctx, uint8_t* mem, uint32_t address,
                       std::initializer_list<uint32_t> args, bool with_scratch) {
    return with_saved_context(ctx, args, with_scratch, [&] { call_guest(ctx, mem, address); });
}

}  // namespace tnrx::game
