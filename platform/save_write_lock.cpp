/*
 * Keeps one process-wide mutex and one function pointer; patch_open_saves hands its arguments to
 * that function, or does nothing while none is set. It does not take the lock itself.
 */
#include "platform/save_write_lock.h"

namespace tnrx::platform {
namespace {

OpenSavePatch g_open_save_patch = nullptr;  // guarded by save_write_lock()

}  // namespace

std::mutex& save_write_lock() {
    static std::mutex lock;
    return lock;
}

void set_open_save_patch(OpenSavePatch patch) { g_open_save_patch = patch; }

void patch_open_saves(const std::filesystem::path& file, uint64_t offset, const uint8_t* bytes, size_t size) {
    if (g_open_save_patch) g_open_save_patch(file, offset, bytes, size);
}

}  // namespace tnrx::platform
