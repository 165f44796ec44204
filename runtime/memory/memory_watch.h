// The process-wide list of memory watches (no-access guest ranges reported on their
// first access). Kept apart from GuestMemory so the fault handler reaches it without an
// instance. Lock memory_watch_mutex() around every use; never touch guest memory under it.
#pragma once

#include <mutex>
#include <vector>

#include "runtime/memory/guest_memory.h"

namespace tnrx {

std::mutex& memory_watch_mutex();
std::vector<MemoryWatch>& memory_watch_list();

}  // namespace tnrx
