// The state that the OS emulation's modules keep between handler calls: one plain record
// per module, owned here together instead of by statics of each module, so that a test
// can give a module the state a new process starts with. Built at the first use (the
// start-up's first registration), the records in the start-up's registration order. The
// records are never destroyed: guest threads may still call in while the process ends.
#pragma once

#include <memory>

namespace tnrx::os {

struct FrameHeapState;
struct FsState;
struct PadState;
struct DynLoadState;
struct KeyboardState;
struct OfflineState;
struct IpcPoolState;
struct AlarmState;

struct OsModules {
    OsModules();
    ~OsModules();
    std::unique_ptr<FrameHeapState> frame_heaps;  // MEM1 and foreground frame heaps
    std::unique_ptr<FsState> fs;                  // FS handles, statuses, save files, save-read log
    std::unique_ptr<PadState> pad;                // vpad and padscore
    std::unique_ptr<DynLoadState> dynload;        // OSDynLoad handles and exports
    std::unique_ptr<KeyboardState> swkbd;         // the software keyboard
    std::unique_ptr<OfflineState> offline;        // offline stubs and DMAE
    std::unique_ptr<IpcPoolState> ipc;            // IPC buffer pools
    std::unique_ptr<AlarmState> alarms;           // alarms and their thread
};

OsModules& os_modules();

// Keeps a replaced record alive to the end of the process.
void retire_os_module(std::shared_ptr<void> record);

// Tests: one module's record replaced by a new one, as a new process has it. The old
// record is kept, as a thread of an earlier test may still hold it; nothing may call
// into that module meanwhile.
template <class T>
void renew_os_module(std::unique_ptr<T> OsModules::*record) {
    OsModules& m = os_modules();
    retire_os_module(std::shared_ptr<void>(std::move(m.*record)));
    m.*record = std::make_unique<T>();
}

}  // namespace tnrx::os
