// The contract between translated guest code and the runtime: everything a translation
// may use and everything it must define. Translations include only this header.
//
//   GuestContext, GuestFpr, GuestFn   runtime/guest_context.h: the register record, the
//                                     register roles and what every GuestFn relies on and
//                                     must leave
//   guest_memory_base                 runtime/memory/guest_memory_base.h: host address of guest
//                                     address 0; guest data is big-endian; an access to an
//                                     uncommitted page ends the process with code 3
//   fatal_not_recompiled,             runtime/hle/fatal.h: one line on stderr, exit code 2
//   fatal_guest_trap, fatal_missing_hle
//   call_guest, tables, import stubs, runtime/calls/guest_calls.h: calls and returns, indirect
//   branch tables, traps, hook        branches through ctr, branch-table misses, tw/twi,
//   trampolines                       hook_trampoline (looks its hook_slot up once, then
//                                     tail-calls the override or the body on every call,
//                                     touching nothing in the record), and what a
//                                     translation defines (runtime/guest_tables.h)
//   per-instruction helpers           runtime/guest_ops.h: loads and stores, CR and XER,
//                                     integer and floating point, register halves, and the
//                                     reservation pair: lwarx loads like lwz and records
//                                     reserve_addr, the unswapped word and reserve_valid =
//                                     1; stwcx. stores rS big-endian with one host
//                                     compare-and-exchange against reserve_value only when
//                                     a reservation for that address is held, then clears
//                                     reserve_valid and sets cr0 = (0, 0, success, xer_so).
//                                     It is the only atomic operation in translated code.
//
// The contract's names are at global scope, as the recompiler emits them unqualified; the
// rest of the runtime's API is in namespace tnrx.
//
// Translated code is plain host code: no fences, no locks, no checks, no per-instruction
// bookkeeping. Guest arithmetic is 32-bit with wrap-around; floating point is IEEE double
// in the default host environment (round to nearest even, no flush-to-zero), with fused
// multiply-adds through fma. It compiles with the tnrx_guest_flags target.
#pragma once

#include "runtime/guest_context.h"
#include "runtime/memory/guest_memory_base.h"
#include "runtime/hle/fatal.h"
#include "runtime/calls/guest_calls.h"  // calls, returns, branch tables, traps, trampolines, tables
#include "runtime/guest_ops.h"          // loads and stores, CR/XER, integer, floating point, atomics
