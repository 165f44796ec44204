// The 578 import stubs that translated code calls for the game's imports, and the trace
// hook every stub calls. A stub looks its handler up with find_hle at its first call and
// keeps what it found for the run; it then tail-calls the handler, or ends the process
// with fatal_missing_hle when there is none.
#pragma once

#include "runtime/guest_context.h"
#include "runtime/import_stub_decls.h"  // generated: import_<module>_<export>, TNRX_FOR_EACH_IMPORT_STUB

// Receives the import's handler name ("module.export") before the handler runs, on the
// calling guest thread; it must allow calls from several threads at once.
using ImportTraceHook = void (*)(const char* name);

// Null unless the import-call trace is on. Set before any guest thread starts and never
// changed afterwards, so stubs read it without a lock.
extern ImportTraceHook import_trace_hook;
