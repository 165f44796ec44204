// Fatal exits of the runtime: one line on stderr, then the process ends with code 2
// at once, running no destructors or exit handlers.
#pragma once

#include <cstdint>

[[noreturn]] void fatal_not_recompiled(uint32_t guest_address);
[[noreturn]] void fatal_guest_trap(uint32_t guest_address);
[[noreturn]] void fatal_missing_hle(const char* name);
