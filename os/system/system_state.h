// The state of the system modules (OSDynLoad, DMAE, IPC buffer pools, alarms), records of
// the OS emulation's modules (os_modules()).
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

namespace tnrx::os {

// Under the OSDynLoad mutex.
struct DynLoadState {
    std::mutex mutex;
    std::map<std::string, uint32_t> modules;       // name -> handle
    std::map<uint32_t, std::string> module_names;  // handle -> name
    std::map<std::string, uint32_t> exports;       // "module.export" -> guest address
    std::map<uint32_t, std::string> missing;       // thunk address -> key without handler
};

struct OfflineState {
    std::atomic<uint32_t> dma_time_stamp{0};  // raised by every DMAE copy, on any guest thread
};

// Under the IPC mutex.
struct IpcPoolState {
    std::mutex mutex;
    std::map<uint32_t, IpcBufPool> pools;
};

// Under the alarm mutex; the alarm thread, once started, runs until the process ends.
struct AlarmState {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<uint32_t, GuestAlarm> records;
    HostThread thread;
    bool thread_started = false;
};

}  // namespace tnrx::os
