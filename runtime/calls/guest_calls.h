// Control transfers of translated code: calls, indirect calls, branch tables, traps,
// hook trampolines, import stubs, and the tables a translation defines. The contract of
// a translation (what it must define) is stated in runtime/guest_tables.h.
#pragma once

#include "runtime/guest_tables.h"           // guest_function_table, guest_import_table, digest
#include "runtime/calls/guest_call.h"       // call_guest, last_guest_call
#include "runtime/calls/import_stubs.h"     // import_<module>_<export>, import_trace_hook
#include "runtime/calls/control_flow.h"     // bl, b, bctrl, bctr, bc, bdnz, mtctr, mflr
#include "runtime/calls/branch_table.h"     // bctr_entry, bctr_miss
#include "runtime/calls/guest_trap.h"       // trap, tw, twi
#include "runtime/calls/hook_trampoline.h"  // trampolines of hookable functions
