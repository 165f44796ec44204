// The tables that join native code and guest code: HLE handlers by import name, guest
// thunks (guest addresses standing for native functions) and hook slots.
// All functions are thread-safe; lock order: thunk counter, then the registry mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "runtime/guest_context.h"
#include "runtime/hle/module_state.h"

namespace tnrx {

// Stores fn under "module.export" (a later registration of the same name wins).
void register_hle(const char* name, GuestFn fn);
// The handler registered under exactly that name, or null.
GuestFn find_hle(const char* name);

// A new guest address (0xC1000000, 0xC1000004, ...) that call_guest resolves to fn.
uint32_t make_guest_thunk(GuestFn fn);
// Records fn for a thunk address, inserting or replacing.
void register_thunk(uint32_t address, GuestFn fn);
// The function recorded for exactly that thunk address, or null.
GuestFn find_thunk(uint32_t address);

// The thunks made so far; a test that counts addresses from 0xC1000000 renews it.
struct GuestThunks {
    std::mutex counter_mutex;  // taken before the registry mutex, never while holding it
    uint32_t next_address = 0xC1000000;
    std::map<uint32_t, GuestFn> functions;  // under the registry mutex
};
extern constinit ModuleState<GuestThunks> guest_thunk_table;

// The hook slot of a hookable guest function: created null on first request, never moves.
std::atomic<GuestFn>* hook_slot(uint32_t guest_address);
// hook_slot(guest_address), then stores fn in it (null clears the override).
std::atomic<GuestFn>* set_hook(uint32_t guest_address, GuestFn fn);

}  // namespace tnrx
