// Which loaded module holds a code address: its file path and load base, for fault
// reports ("path+offset"). Uses dladdr; the main program's path comes from /proc/self/exe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <dlfcn.h>

namespace tnrx::platform {

// Copies the module's path (truncated to capacity - 1 bytes) and sets base; false when
// no module holds pc.
bool find_module(uintptr_t pc, char* path, size_t capacity, uintptr_t* base);

// The same from what dladdr gave for the address.
bool module_of(const Dl_info& info, char* path, size_t capacity, uintptr_t* base);

}  // namespace tnrx::platform
