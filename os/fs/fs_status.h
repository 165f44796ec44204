// The guest file system's status codes and the process-wide last status: one signed word
// for the whole process, written by every thread (last writer wins), 0 at start.
#pragma once

#include <cstdint>
#include <string_view>

namespace tnrx::os {

enum FsStatus : int32_t {
    kFsOk = 0,
    kFsEndOfDir = -2,
    kFsExists = -5,
    kFsNotFound = -6,
    kFsNotFile = -7,
    kFsNotDir = -8,
    kFsAccess = -9,
};

int32_t fs_last_status();
void set_fs_last_status(int32_t status);

// Records status as the last status and returns it as the handler's result.
inline int32_t fs_status(int32_t status) {
    set_fs_last_status(status);
    return status;
}

// With the OS state's trace flag: "  <call>("<path>") -> <status>" on stderr.
void fs_trace(const char* call, std::string_view path, int32_t status);

}  // namespace tnrx::os
