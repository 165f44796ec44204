// The guest file system's state, one record (runtime/hle/module_state.h tells how it is
// owned and renewed).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/fs/fs_handles.h"
#include "os/fs/save_file.h"
#include "os/fs/save_read_log.h"
#include "runtime/hle/module_state.h"

namespace tnrx::os {

struct FsState {
    // Under the FS mutex: the handle counter and the open files and folders.
    std::mutex mutex;
    uint32_t next_handle = 1;  // unsigned, so that running past 2^31 handles wraps instead of overflowing
    std::map<int32_t, std::shared_ptr<FsFile>> files;
    std::map<int32_t, std::shared_ptr<FsDir>> dirs;

    std::atomic<int32_t> last_status{0};  // last writer wins

    // Under save_write_lock(): the save files open now.
    std::vector<SaveFile*> open_saves;
    // Under listener_mutex: the paths whose failed write was reported in this run.
    std::set<std::string> reported_failures;
    std::mutex listener_mutex;
    std::function<void(const std::string&)> failure_listener;

    // The save-read log, under its own mutex.
    std::mutex save_log_mutex;
    std::map<std::string, std::deque<SaveReadRecord>, std::less<>> save_reads;

    // Held from building a save path until the FS call that uses it returns: the path
    // buffer is one for the process.
    std::mutex save_path_mutex;
};

extern constinit ModuleState<FsState> fs_module;
inline FsState& fs_state() { return fs_module.get(); }

}  // namespace tnrx::os
