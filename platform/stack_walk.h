// Walks the call stack of the code a signal interrupted, from inside that signal's handler
// on the same thread: frames[0] is the interrupted instruction, then the return addresses
// outwards. Uses the C++ runtime's unwinder, which finds unwind tables without locks
// (_dl_find_object) and allocates nothing; prime_stack_walk must have run once before
// any handler walks, so that the unwinder's one-time set-up never runs inside a signal.
// Code interrupted inside the unwinder itself (which may hold its lock for registered
// frames) is not walked, nor, under ThreadSanitizer, a handler the sanitizer runs late
// away from the signal's frame: the sample is its instruction alone.
#pragma once

#include <cstdint>

namespace tnrx::platform {

// Runs the unwinder's one-time set-up on the calling thread. Any thread; idempotent.
void prime_stack_walk();

// Fills up to max frames of the interrupted code (ucontext is the handler's third
// argument) and returns how many; at least 1 (the interrupted instruction) when max > 0.
// Async-signal-safe after prime_stack_walk.
int walk_interrupted_stack(const void* ucontext, uintptr_t* frames, int max);

}  // namespace tnrx::platform
