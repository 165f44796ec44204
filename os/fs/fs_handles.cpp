/*
 * Keeps the guest's open files and folders in two maps under one mutex and one handle counter. An
 * open adds a record, file operations look it up and then work under the file's own mutex, and a
 * close takes it out. No function here waits for a file's mutex while holding the table's, so a
 * long read does not block other lookups.
 */
#include "os/fs/fs_handles.h"

#include <chrono>
#include <thread>

#include "os/fs/fs_state.h"

namespace tnrx::os {

constinit ModuleState<FsState> fs_module;

int32_t fs_add_file(std::shared_ptr<FsFile> file) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.mutex);
    // Files and folders share the counter, so a number names only one of them: if a file gets 1
    // and a folder then gets 2, fs_find_file(2) returns null.
    const int32_t handle = int32_t(fs.next_handle++);
    fs.files.emplace(handle, std::move(file));
    return handle;
}

int32_t fs_add_dir(std::shared_ptr<FsDir> dir) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.mutex);
    const int32_t handle = int32_t(fs.next_handle++);
    fs.dirs.emplace(handle, std::move(dir));
    return handle;
}

std::shared_ptr<FsFile> fs_find_file(int32_t handle) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.mutex);
    auto it = fs.files.find(handle);
    return it == fs.files.end() ? nullptr : it->second;
}

std::shared_ptr<FsFile> fs_take_file(int32_t handle) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.mutex);
    auto it = fs.files.find(handle);
    if (it == fs.files.end()) return nullptr;
    std::shared_ptr<FsFile> file = std::move(it->second);
    fs.files.erase(it);
    return file;
}

void fs_remove_dir(int32_t handle) {
    FsState& fs = fs_state();
    std::shared_ptr<FsDir> dir;  // destroyed after the mutex is released
    std::lock_guard lock(fs.mutex);
    auto it = fs.dirs.find(handle);
    if (it == fs.dirs.end()) return;
    dir = std::move(it->second);
    fs.dirs.erase(it);
}

namespace {

// Takes m within about 200 ms, or gives up.
bool lock_soon(std::mutex& m) {
    for (int i = 0; i < 200; ++i) {
        if (m.try_lock()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

void fs_write_back_open_files() {
    FsState& fs = fs_state();
    // A copy, so that the table mutex is free before the waits below; the shared pointers keep a
    // file alive if it is closed meanwhile.
    std::vector<std::shared_ptr<FsFile>> open;
    if (!lock_soon(fs.mutex)) return;
    for (const auto& [handle, file] : fs.files) open.push_back(file);
    fs.mutex.unlock();
    for (const std::shared_ptr<FsFile>& file : open) {
        // The limit is per file, so the waits add up: three files with held locks cost about 600
        // ms.
        if (!lock_soon(file->mutex)) continue;
        if (file->stream) file->stream->flush();
        file->mutex.unlock();
    }
}

// The raw pointer is good only while the returned lock is held, since fs_remove_dir can drop the
// record after that.
std::unique_lock<std::mutex> fs_lock_dir(int32_t handle, FsDir*& dir) {
    FsState& fs = fs_state();
    std::unique_lock lock(fs.mutex);
    auto it = fs.dirs.find(handle);
    dir = it == fs.dirs.end() ? nullptr : it->second.get();
    return lock;
}

}  // namespace tnrx::os
