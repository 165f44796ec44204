#include "runtime/hle/fatal.h"

#include <cstdio>
#include <unistd.h>

// _exit: no static destructors, exit handlers or thread joins may run after the line.
[[noreturn]] void fatal_not_recompiled(uint32_t guest_address) {
    std::fprintf(stderr, "recomp: function %08X was not recompiled (see recomp/out/emit_report.txt)\n",
                 guest_address);
    std::fflush(stderr);
    _exit(2);
}

[[noreturn]] void fatal_guest_trap(uint32_t guest_address) {
    std::fprintf(stderr, "recomp: guest trap (tw/twi) at %08X\n", guest_address);
    std::fflush(stderr);
    _exit(2);
}

[[noreturn]] void fatal_missing_hle(const char* name) {
    std::fprintf(stderr, "recomp: import %s has no HLE implementation\n", name ? name : "(null)");
    std::fflush(stderr);
    _exit(2);
}
