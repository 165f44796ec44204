// How an override calls guest code: the game function's own body and other recompiled
// functions directly, code at an address read from guest memory through call_guest. A call
// whose caller must find every register unchanged runs with the whole context saved and
// restored (optionally with 32 bytes of scratch on the guest stack). Also the per-thread
// in_hook flag of the start-menu bracket.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/guest_context.h"

namespace tnrx::game {

// True on a thread while the start-menu override runs the menu's body (one level deep).
inline thread_local bool in_hook = false;

// The 32-byte scratch area of a call with scratch: 32 bytes below the caller's r1.
inline uint32_t scratch_area(const GuestContext* ctx) { return ctx->r[1] - 32; }

// Sets r3 upwards from args, calls fn (or call_guest at address), copies the whole
// context back and returns the callee's r3. With_scratch lowers r1 by 64 for the call.
uint32_t call_saved(GuestContext* ctx, uint8_t* mem, GuestFn fn, std::initializer_list<uint32_t> args,
                    bool with_scratch = false);
uint32_t call_saved_at(GuestContext* ctx, uint8_t* mem, uint32_t address,
                       std::initializer_list<uint32_t> args, bool with_scratch = false);

}  // namespace tnrx::game
