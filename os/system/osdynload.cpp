/*
 * Answers a guest's requests for modules and their exports by name, from four maps that share one
 * mutex. An acquire turns a name into a handle; a find turns the handle back into the name, joins
 * it with the export's name to a key and looks up the guest address, which is made on the first
 * request and reused afterwards. A function without a handler still gets a thunk, so the guest may
 * look it up freely: the process ends only when that thunk is called, and report_missing_export
 * then finds the key by the thunk's address.
 */
#include "os/system/osdynload.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "os/system/system_state.h"
#include "runtime/hle/fatal.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {

constinit ModuleState<DynLoadState> dynload_module;

namespace {

constexpr uint32_t kDataExportSize = 256;

DynLoadState& dynload() { return dynload_module.get(); }

uint32_t OSDynLoad_Acquire(uint8_t* mem, uint32_t name_address, uint32_t handle_out) {
    const std::string name = dynload_module_name(read_guest_cstring(name_address));
    uint32_t handle;
    {
        DynLoadState& s = dynload();
        std::lock_guard lk(s.mutex);
        // Nothing is erased from the map, so size + 1 is an unused number: the first name gets 1,
        // the second 2, and a repeated name keeps its own.
        auto [it, added] = s.modules.try_emplace(name, uint32_t(s.modules.size() + 1));
        handle = it->second;
        if (added) s.module_names[handle] = name;
    }
    store_out(mem, "OSDynLoad_Acquire", handle_out, handle);
    if (hle_state()->trace) {
        std::fprintf(stderr, "  OSDynLoad_Acquire(\"%s\") -> %u\n", name.c_str(), handle);
    }
    return 0;
}

uint32_t OSDynLoad_FindExport(uint8_t* mem, uint32_t handle, bool is_data, uint32_t name_address,
                              uint32_t address_out) {
    const std::string export_name = read_guest_cstring(name_address);
    uint32_t address;
    {
        DynLoadState& s = dynload();
        std::lock_guard lk(s.mutex);
        auto m = s.module_names.find(handle);
        // An unknown handle is no error here: its exports are keyed as "?.name".
        const std::string key =
            (m == s.module_names.end() ? std::string("?") : m->second) + "." + export_name;
        auto found = s.exports.find(key);
        if (found != s.exports.end()) {
            address = found->second;
        } else {
            if (is_data) {
                address = alloc_hle_object(kDataExportSize, 8);
            } else if (GuestFn fn = find_hle(key.c_str())) {
                address = make_guest_thunk(fn);
            } else {
                address = make_guest_thunk(report_missing_export);
                s.missing[address] = key;
            }
            s.exports[key] = address;
        }
    }
    store_out(mem, "OSDynLoad_FindExport", address_out, address);
    return 0;
}

const HleHandler kOsDynLoadHandlers[] = {
    {"coreinit.OSDynLoad_SetAllocator", hle_return_zero},
    {"coreinit.OSDynLoad_Acquire", hle_fn<OSDynLoad_Acquire>},
    {"coreinit.OSDynLoad_Release", hle_nop},
    {"coreinit.OSDynLoad_FindExport", hle_fn<OSDynLoad_FindExport>},
};

}  // namespace

std::string dynload_module_name(std::string name) {
    // The 12 characters of "coreinit.rpl" are cut to 8, while a bare ".rpl" stays whole.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rpl") == 0) name.resize(name.size() - 4);
    return name;
}

void report_missing_export(GuestContext*, uint8_t*) {
    // Missing exports share this one handler, so the called address is what tells them apart.
    const uint32_t thunk = last_call_target();
    std::string name = "?";
    {
        DynLoadState& s = dynload();
        std::lock_guard lk(s.mutex);
        auto it = s.missing.find(thunk);
        if (it != s.missing.end()) name = it->second;
    }
    fatal_missing_hle(name.c_str());
}

void register_osdynload() { register_hle_table(kOsDynLoadHandlers); }

}  // namespace tnrx::os
