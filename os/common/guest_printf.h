// Guest printf-style formatting with the guest's variadic convention: integer arguments
// from r[first_reg] up to r10, doubles from f1 to f8, the rest from the guest's parameter
// area at r1 + 8. Reads guest memory through guest_memory_base; never uses guest text as
// a host format and never reads past the end of the 4 GB space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/guest_context.h"

namespace tnrx::os {

// The formatted text (OSReport passes 4, OSPanic 6). Each conversion yields at most
// 511 bytes; an unfinished conversion at the end of the format is dropped.
std::string format_guest_printf(const GuestContext* ctx, uint32_t format, unsigned first_reg);

// The guest C string at address: empty for 0; stops at NUL, after max_len bytes, or at
// the end of the guest address space, whichever comes first.
std::string read_guest_cstring(uint32_t address, size_t max_len = SIZE_MAX);

}  // namespace tnrx::os
