// call_guest: runs guest code at a guest address on the given context, from translated
// code (indirect calls and jumps) and from native code. Resolution order: a recompiled
// entry of guest_function_table, an import entry of guest_import_table, a guest thunk;
// anything else ends the process through fatal_not_recompiled. Any thread, re-entrant.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

// Calls the function at address with ctx and mem as a tail call and returns when it
// returns; changes nothing in ctx itself. The first call in the process builds the flat
// call table (threads arriving meanwhile wait; an allocation failure propagates to that
// caller and the next call tries again).
void call_guest(GuestContext* ctx, uint8_t* mem, uint32_t address);

// Releases the call table; registered for process exit by the first call_guest. Nothing
// may call call_guest afterwards.
void free_guest_call_table();

// The guest address that call_guest last resolved on this thread; 0 before the first.
// Unchanged by an address that could not be resolved.
inline thread_local uint32_t last_guest_call = 0;

// The calling thread's last_guest_call (the handlers behind thunks read it to learn
// which thunk they were called through).
inline uint32_t last_call_target() { return last_guest_call; }
