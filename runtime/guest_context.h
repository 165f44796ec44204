// The register record of one guest thread and the one host type of guest code, shared by
// translated code, hook trampolines and overrides, HLE handlers and import stubs.
//
// Register roles (the guest's 32-bit embedded ABI, unchanged by translation):
//   r0        scratch; prologues carry lr through it to the return-address word and back
//   r1        stack pointer: guest address of the frame's back-chain word, a multiple of 8
//   r2, r13   never read or written; the runtime gives them no value
//   r3-r10    integer and pointer arguments in order; a 64-bit argument takes two registers,
//             high word in the lower one; further arguments are words from r1 + 8 upwards
//   r3, r4    results: 32-bit in r3; 64-bit with the high word in r3, the low word in r4
//   r11, r12  scratch; floating-point save prologues address the save area from r11
//   r14-r31   preserved across calls
//   f0, f9-13 scratch
//   f1-f8     floating-point arguments in order; f1 also carries a floating-point result
//   f14-f31   preserved across calls, both halves
//   lr        return address: every call sets it to the guest address after the call
//   ctr       indirect call and jump target; loop counter of decrement-and-branch
//   cr[6]     (CR1.eq) before a call to a variadic function: 1 when f1-f8 carry arguments
//
// A GuestFn may rely on, when entered:
//   r1 pointing at the caller's frame (the word at r1 is its back chain; the word at
//   r1 + 4 is free for the callee's return address); lr holding the return address (0 when
//   native code entered guest code on a fresh record); the arguments in their registers
//   and from r1 + 8; cr[6] for a variadic callee; mem == guest_memory_base.
// It must leave, when it returns:
//   r1, r14-r31 and lr as on entry; f14-f31 with ps0 exact and ps1 exact when untouched, or
//   rounded to single when saved and restored (the save slot keeps ps1 as a single); its
//   results in r3 (r4) or f1. Anything else may change: r0, r3-r12, f0-f13, ctr, xer_ca,
//   the condition register and the reservation.
// A call sets the arguments and lr, then calls the target's host function (direct) or
// call_guest with the target also in ctr (indirect); the callee returns with a host return
// and lr is never used to find the way back. HLE handlers, import stubs and overrides keep
// the same contract; a handler may read lr to learn its guest call site.
//
// Native code enters guest code on: a fresh zeroed record (r1 at a free guest stack, lr 0);
// a copy of the calling guest thread's record (same r1, so new frames lie below the
// caller's); a saved-and-restored record (overrides calling bodies directly); or, for a
// pure pass-through, a tail call of call_guest on the record it was given. In every case
// r1 points into committed guest memory, is a multiple of 8 (the runtime's own stacks use
// 16), has free committed space below it, and r1 + 4 is a writable word nobody needs.
//
// Frames on the guest stack (big-endian words): stwu stores the old r1 as the back chain;
// the return address goes to old r1 + 4; fN's 16-byte save slot starts at
// old r1 - 16 * (32 - N) (ps0 as a double at +0, ps1 as a single at +8); saved GPRs
// r(32-k)..r31 lie just below the FP slots, r31 highest. A record is never stored in guest
// memory and a GuestFn keeps no pointer to it after it returns; exceptions of the OS
// emulation unwind through translated frames to the native code that entered guest code.
#pragma once

#include <cstdint>

// One floating-point register: ps0 is the scalar value (and the first paired half), ps1
// the second paired half. Single-precision results are held in both as doubles.
struct GuestFpr {
    double ps0;
    double ps1;
};

// Guest processor state of one thread, used by one host thread at a time and never
// locked. A fresh record is all zero: value-initialise it (GuestContext{}). No other
// processor state exists (no FPSCR, GQRs, XER.OV, MSR or time base).
struct GuestContext {
    uint32_t r[32];          // r0-r31 in host byte order (roles above)
    GuestFpr f[32];          // f0-f31
    uint8_t cr[32];          // cr[4n+0..3] = CRn.lt, gt, eq, so; each byte 0 or 1
    uint32_t lr;             // link register: guest return address, 0 on a fresh entry
    uint32_t ctr;            // count register
    uint8_t xer_so;          // summary overflow: read by compares and record forms, never set
    uint8_t xer_ca;          // carry, 0 or 1
    uint32_t reserve_addr;   // effective address of the last lwarx
    uint32_t reserve_value;  // the word lwarx read, big-endian as it stood in guest memory
    uint8_t reserve_valid;   // 1 after lwarx, 0 after any stwcx.; written only by those two
};

// Every translated function, hook trampoline, override, HLE handler and import stub:
// ctx is the running guest thread's record, mem equals guest_memory_base. Every effect is
// in the record or in guest memory; results go into r3, r3:r4 or f1.
using GuestFn = void (*)(GuestContext* ctx, uint8_t* mem);
