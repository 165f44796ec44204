// The contract between translated guest code and the runtime: everything a translation
// may use and everything it must define. Translations include only this header.
#pragma once

#include "runtime/guest_context.h"
#include "runtime/guest_memory_base.h"
#include "runtime/fatal.h"
#include "runtime/guest_calls.h"  // calls, returns, branch tables, traps, trampolines, tables
#include "runtime/guest_ops.h"    // loads and stores, CR/XER, integer, floating point, atomics
