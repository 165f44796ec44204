// Hook trampolines: each hookable guest function A is two host functions, the trampoline
// guest_XXXXXXXX that every caller (and guest_function_table) reaches, and the body
// guest_XXXXXXXX_body, its plain translation. The trampoline asks hook_slot(A) once (a
// thread-safe static) and on every call tail-calls the override in the slot, else the
// body; it writes nothing in the context, so either sees the caller's lr. Overrides run
// the original behaviour by calling the body directly, never the trampoline.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/hle/fatal.h"
#include "runtime/guest_context.h"
#include "runtime/hle/hle_registry.h"

// The per-call part of a trampoline: one lock-free load of the slot, then a tail call.
[[gnu::always_inline]] inline void hook_dispatch(const std::atomic<GuestFn>* slot, GuestFn body,
                                                 GuestContext* ctx, uint8_t* mem) {
    if (GuestFn override_fn = slot->load(std::memory_order_acquire)) return override_fn(ctx, mem);
    return body(ctx, mem);
}

// Defines guest_<hex> as the trampoline of guest_<hex>_body; hex is the guest address
// in eight lower-case hex digits: TNRX_HOOK_TRAMPOLINE(020e0cfc). The slot's address is
// asked for once, in a thread-safe static of an out-of-line first call, and mirrored for
// the trampoline's fast path, which then needs no frame and saves no register.
#define TNRX_HOOK_TRAMPOLINE(hex)                                                              \
    static_assert(sizeof(#hex) == 9, "hook trampoline address: eight hex digits");             \
    namespace {                                                                                \
    constinit std::atomic<const std::atomic<GuestFn>*> guest_##hex##_slot{nullptr};            \
    [[gnu::noinline, gnu::cold]] void guest_##hex##_first(GuestContext* ctx, uint8_t* mem) {   \
        static const std::atomic<GuestFn>* const slot = ::tnrx::hook_slot(0x##hex##u);         \
        guest_##hex##_slot.store(slot, std::memory_order_release);                             \
        hook_dispatch(slot, guest_##hex##_body, ctx, mem);                                     \
    }                                                                                          \
    }                                                                                          \
    void guest_##hex(GuestContext* ctx, uint8_t* mem) {                                        \
        const std::atomic<GuestFn>* slot = guest_##hex##_slot.load(std::memory_order_acquire); \
        if (!slot) [[unlikely]]                                                                \
            return guest_##hex##_first(ctx, mem);                                              \
        hook_dispatch(slot, guest_##hex##_body, ctx, mem);                                     \
    }

// A hookable function the translation does not contain: its trampoline still runs an
// installed override; reaching the body ends the run as not recompiled.
#define TNRX_ABSENT_HOOKABLE(hex)                                                          \
    void guest_##hex##_body(GuestContext*, uint8_t*) { fatal_not_recompiled(0x##hex##u); } \
    TNRX_HOOK_TRAMPOLINE(hex)
