#include "os/fs/fs_handles.h"

#include <chrono>
#include <thread>

#include "os/fs/fs_state.h"

namespace tnrx::os {

std::mutex& fs_mutex() { return fs_state().mutex; }

int32_t fs_add_file(std::shared_ptr<FsFile> file) {
    std::lock_guard lock(fs_mutex());
    const int32_t handle = int32_t(fs_state().next_handle++);
    fs_state().files.emplace(handle, std::move(file));
    return handle;
}

int32_t fs_add_dir(std::shared_ptr<FsDir> dir) {
    std::lock_guard lock(fs_mutex());
    const int32_t handle = int32_t(fs_state().next_handle++);
    fs_state().dirs.emplace(handle, std::move(dir));
    return handle;
}

std::shared_ptr<FsFile> fs_find_file(int32_t handle) {
    std::lock_guard lock(fs_mutex());
    auto it = fs_state().files.find(handle);
    return it == fs_state().files.end() ? nullptr : it->second;
}

std::shared_ptr<FsFile> fs_take_file(int32_t handle) {
    std::lock_guard lock(fs_mutex());
    auto it = fs_state().files.find(handle);
    if (it == fs_state().files.end()) return nullptr;
    std::shared_ptr<FsFile> file = std::move(it->second);
    fs_state().files.erase(it);
    return file;
}

void fs_remove_dir(int32_t handle) {
    std::shared_ptr<FsDir> dir;  // destroyed after the mutex is released
    std::lock_guard lock(fs_mutex());
    auto it = fs_state().dirs.find(handle);
    if (it == fs_state().dirs.end()) return;
    dir = std::move(it->second);
    fs_state().dirs.erase(it);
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
    std::vector<std::shared_ptr<FsFile>> open;
    if (!lock_soon(fs_mutex())) return;
    for (const auto& [handle, file] : fs_state().files) open.push_back(file);
    fs_mutex().unlock();
    for (const std::shared_ptr<FsFile>& file : open) {
        if (!lock_soon(file->mutex)) continue;
        if (file->stream) file->stream->flush();
        file->mutex.unlock();
    }
}

FsDir* fs_find_dir_locked(int32_t handle) {
    auto it = fs_state().dirs.find(handle);
    return it == fs_state().dirs.end() ? nullptr : it->second.get();
}

}  // namespace tnrx::os
