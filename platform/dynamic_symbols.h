// dladdr's answer for a code address without dladdr's scan of every symbol of the module:
// each module's dynamic symbols are indexed by address at its first lookup, and a lookup is
// a binary search that picks exactly the symbol dladdr picks (the one with the highest
// address that holds the address; among equals, the first in the symbol hash table's
// order). For reports, not for signal handlers. Any thread.
#pragma once

#include <dlfcn.h>
#include <link.h>

namespace tnrx::platform {

// Fills info and map as dladdr1(address, info, map, RTLD_DL_LINKMAP) does, and returns what
// it returns (0 when no module holds the address).
int indexed_dladdr(const void* address, Dl_info* info, link_map** map);

}  // namespace tnrx::platform
