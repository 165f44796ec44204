// The open files and folders of the guest file system, behind handles from one counter
// (1 at start, advanced only by a successful open, never reused) under the FS mutex.
// Lookups hand out shared ownership, so a record closed by one guest thread stays alive
// until another thread's operation on it has finished. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fs/tree.h"
#include "os/fs/save_file.h"

namespace tnrx::os {

// One open file: a reader (read modes) or a save file (write, append, update modes).
struct FsFile {
    std::mutex mutex;  // serialises the operations on this record
    std::unique_ptr<tnrx::fs::FileReader> reader;
    uint64_t position = 0;             // read position of a reader file
    std::unique_ptr<SaveFile> stream;  // set exactly when reader is null
    uint64_t size = 0;                 // the reader's size, fixed at open
    bool writable = false;
    std::string path;  // as the guest passed it
};

// One open folder: the listing taken at open and the next entry to hand out.
struct FsDir {
    std::vector<tnrx::fs::TreeEntry> entries;
    uint64_t next = 0;
};

// Store a record under the next handle and return the handle.
int32_t fs_add_file(std::shared_ptr<FsFile> file);
int32_t fs_add_dir(std::shared_ptr<FsDir> dir);
// The record of a handle, or null.
std::shared_ptr<FsFile> fs_find_file(int32_t handle);
// Removes the handle; the record lives on while an operation still holds it.
std::shared_ptr<FsFile> fs_take_file(int32_t handle);
void fs_remove_dir(int32_t handle);
// Writes back the pending changes of every open save file (the process is ending). Waits
// at most a short while for a lock another thread holds, and skips that file then.
void fs_write_back_open_files();
// Runs fn on the folder record under the FS mutex; false for an unknown handle.
template <typename Fn>
bool fs_with_dir(int32_t handle, Fn&& fn);

// Internal, behind fs_with_dir: the FS mutex taken and the folder record of a handle
// (null for an unknown one).
std::unique_lock<std::mutex> fs_lock_dir(int32_t handle, FsDir*& dir);

template <typename Fn>
bool fs_with_dir(int32_t handle, Fn&& fn) {
    FsDir* dir = nullptr;
    const std::unique_lock<std::mutex> lock = fs_lock_dir(handle, dir);
    if (!dir) return false;
    fn(*dir);
    return true;
}

}  // namespace tnrx::os
