// The register record of one guest thread and the one host type of guest code.
// Shared by translated code, the runtime, HLE handlers and game patches.
#pragma once

#include <cstdint>

// One floating-point register: ps0 is the scalar value, ps1 the second paired half.
struct GuestFpr {
    double ps0;
    double ps1;
};

// Guest processor state; a fresh record is all zero (value-initialise it: GuestContext{}).
// cr, xer_so, xer_ca and reserve_valid bytes only ever hold 0 or 1.
struct GuestContext {
    uint32_t r[32];          // r0-r31 in host byte order; r1 is the stack pointer
    GuestFpr f[32];          // f0-f31
    uint8_t cr[32];          // cr[4n+0..3] = CRn.lt, gt, eq, so
    uint32_t lr;             // link register: guest return address, 0 on a fresh entry
    uint32_t ctr;            // count register
    uint8_t xer_so;          // summary overflow; never set, so always 0
    uint8_t xer_ca;          // carry
    uint32_t reserve_addr;   // effective address of the last lwarx
    uint32_t reserve_value;  // the word lwarx read, big-endian as stored in guest memory
    uint8_t reserve_valid;   // 1 after lwarx, 0 after stwcx.
};

// Every translated function, hook trampoline, override, HLE handler and import stub.
// mem is guest_memory_base; results go into ctx (r3, r3:r4 or f1).
using GuestFn = void (*)(GuestContext* ctx, uint8_t* mem);
