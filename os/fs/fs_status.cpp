/*
 * Keeps the process-wide last status in the shared FS record and prints the optional call trace.
 */
#include "os/fs/fs_status.h"

#include <cstdio>
#include <string>

#include "os/fs/fs_state.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {

int32_t fs_last_status() { return fs_state().last_status.load(std::memory_order_relaxed); }
void set_fs_last_status(int32_t status) { fs_state().last_status.store(status, std::memory_order_relaxed); }

void fs_trace(const char* call, std::string_view path, int32_t status) {
    if (!hle_state()->trace) return;
    // The view need not end in a zero, which %s relies on.
    const std::string text(path);
    std::fprintf(stderr, "  %s(\"%s\") -> %d\n", call, text.c_str(), status);
}

}  // namespace tnrx::os
