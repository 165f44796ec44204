/*
 * Joins module and export names into registry keys, so "dmae" and "DMAECopyMem" become
 * "dmae.DMAECopyMem"; tables go through the same path row by row.
 */
#include "os/system/module_export.h"

#include <string>

#include "runtime/hle/hle_registry.h"

namespace tnrx::os {

void register_module_export(const char* module, const char* name, GuestFn fn) {
    const std::string key = std::string(module) + "." + name;
    register_hle(key.c_str(), fn);
}

void register_module_exports(const char* module, std::span<const ModuleExport> table) {
    for (const ModuleExport& e : table) register_module_export(module, e.name, e.fn);
}

}  // namespace tnrx::os
