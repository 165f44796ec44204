/*
 * Builds the module records once, on the first call, and returns the same set after that. Replaced
 * records go into a list that only grows, so a thread still pointing into one keeps valid memory.
 */
#include "os/common/os_modules.h"

#include <mutex>
#include <vector>

#include "os/fs/fs_state.h"
#include "os/memory/frame_heap_state.h"
#include "os/pad/pad_state.h"
#include "os/swkbd/swkbd_state.h"
#include "os/system/system_state.h"

namespace tnrx::os {

OsModules::OsModules()
    : frame_heaps(std::make_unique<FrameHeapState>()),
      fs(std::make_unique<FsState>()),
      pad(std::make_unique<PadState>()),
      dynload(std::make_unique<DynLoadState>()),
      swkbd(std::make_unique<KeyboardState>()),
      offline(std::make_unique<OfflineState>()),
      ipc(std::make_unique<IpcPoolState>()),
      alarms(std::make_unique<AlarmState>()) {}

// Defaulted here, where the record types are complete: unique_ptr cannot delete the types that the
// header only forward-declares.
OsModules::~OsModules() = default;

OsModules& os_modules() {
    static OsModules* modules = new OsModules;  // never destroyed, see the header
    return *modules;
}

void retire_os_module(std::shared_ptr<void> record) {
    static std::mutex* mutex = new std::mutex;
    static auto* retired = new std::vector<std::shared_ptr<void>>;
    std::lock_guard lock(*mutex);
    retired->push_back(std::move(record));
}

}  // namespace tnrx::os
