// Registration of a system module's exports under "module.name", the key under which
// import stubs and OSDynLoad_FindExport find them. Any module (also one loaded at run
// time, such as swkbd) registers its exports through this; thread-safe.
#pragma once

#include <span>

#include "runtime/guest_context.h"

namespace tnrx::os {

// register_hle("<module>.<name>", fn); a later registration of the same key wins.
void register_module_export(const char* module, const char* name, GuestFn fn);

// One export of a module's table: the name after "module." (class members mangled).
struct ModuleExport {
    const char* name;
    GuestFn fn;
};
// register_module_export for every row, in order.
void register_module_exports(const char* module, std::span<const ModuleExport> table);

}  // namespace tnrx::os
