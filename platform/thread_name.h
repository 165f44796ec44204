// Thread names: the full name lives in a registry of our own (reports, the profiler);
// the system name is the first 15 bytes. Any thread; the entry goes when the thread ends.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Names the calling thread. The system name (what debuggers and top show) is short_name, or
// the first 15 bytes of name when none is given; give one when names share their start.
void set_thread_name(std::string_view name, std::string_view short_name = {});

namespace tnrx::platform {

// The full name that thread tid set for itself, or "" when it set none.
std::string thread_name_of(pid_t tid);
// The calling thread's kernel thread id.
pid_t current_thread_id();

}  // namespace tnrx::platform
