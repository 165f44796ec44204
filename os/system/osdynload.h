// Dynamic loading (OSDynLoad) without loading anything: a module is a name with a handle
// (1, 2, ... in order of first acquisition), a function export is a guest thunk of the
// handler registered under "module.export" (register_module_export), a data export a
// zeroed 256-byte guest block. Thread-safe; the OSDynLoad mutex comes before the thunk
// and registry mutexes.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/guest_context.h"

namespace tnrx::os {

// The module name OSDynLoad keys on: name less a final ".rpl" when something precedes it.
std::string dynload_module_name(std::string name);

// Behind the thunks handed out for function exports without a handler: ends the process
// through fatal_missing_hle with the key of the thunk it was reached through. Never returns.
void report_missing_export(GuestContext* ctx, uint8_t* mem);

// Registers the OSDynLoad handlers under "coreinit.<name>"; called before the game runs.
void register_osdynload();

}  // namespace tnrx::os
