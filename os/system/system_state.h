// The state of the system modules (OSDynLoad, DMAE, IPC buffer pools, alarms), one record
// each (runtime/hle/module_state.h tells how they are owned and renewed).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "os/system/guest_alarm.h"
#include "os/system/ipc_buf_pool.h"
#include "os/thread/guest_thread_host.h"
#include "runtime/hle/module_state.h"

namespace tnrx::os {

// Under the OSDynLoad mutex.
struct DynLoadState {
    std::mutex mutex;
    std::map<std::string, uint32_t> modules;       // name -> handle
    std::map<uint32_t, std::string> module_names;  // handle -> name
    std::map<std::string, uint32_t> exports;       // "module.export" -> guest address
    std::map<uint32_t, std::string> missing;       // thunk address -> key without handler
};
extern constinit ModuleState<DynLoadState> dynload_module;

struct OfflineState {
    std::atomic<uint32_t> dma_time_stamp{0};  // raised by every DMAE copy, on any guest thread
};
extern constinit ModuleState<OfflineState> offline_module;

// Under the IPC mutex.
struct IpcPoolState {
    std::mutex mutex;
    std::map<uint32_t, IpcBufPool> pools;
};
extern constinit ModuleState<IpcPoolState> ipc_module;

// Under the alarm mutex; the alarm thread, once started, runs until the process ends.
struct AlarmState {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<uint32_t, GuestAlarm> records;
    HostThread thread;
    bool thread_started = false;
};
extern constinit ModuleState<AlarmState> alarm_module;

}  // namespace tnrx::os
