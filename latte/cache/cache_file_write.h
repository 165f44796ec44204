// A cache file written in two steps: its bytes first, into a file that has no name yet,
// then the name, so that a path holds either its old content or all of the new bytes
// however the process ends. The bytes are not flushed before naming (a power loss may
// leave a named file empty or cut short): sync_folder before a line that vouches for them.
// Only naming changes the folder; writing the bytes can go on beside other files' naming.
#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/file_write.h"

namespace tnrx::latte {

using tnrx::platform::WriteError;

class UnnamedFile {
public:
    // Nothing made yet: naming makes the file and writes its bytes then.
    UnnamedFile() = default;
    // Writes the bytes now, into a file of folder's file system without a name. When the
    // process is out of descriptors, nothing is made and naming makes it.
    UnnamedFile(const std::filesystem::path& folder, const void* bytes, std::size_t length);
    ~UnnamedFile();  // a file never named is gone once closed
    UnnamedFile(UnnamedFile&& other) noexcept;
    UnnamedFile& operator=(UnnamedFile&&) = delete;
    UnnamedFile(const UnnamedFile&) = delete;
    UnnamedFile& operator=(const UnnamedFile&) = delete;

    // Gives the file path's name (path in the folder given above), replacing an older file.
    // bytes and length are the ones given above: where no unnamed file could be made, the
    // file is written again under a temporary name and renamed. Called at most once. No
    // failure when path then holds exactly the bytes; else path and the failed call's errno.
    WriteError name_as(const std::filesystem::path& path, const void* bytes, std::size_t length);

private:
    void make(const std::filesystem::path& folder, const void* bytes, std::size_t length);

    int fd_ = -1;
    bool made_ = false;    // tried: an open file, or one the file system cannot make
    int write_error_ = 0;  // errno of the early write that failed
};

// Makes the folder's names durable (fsync of the folder); with `contents` also the bytes of
// every file written before, by syncing the whole file system once: cheaper by far than a
// flush per file in a build of thousands. Best effort.
void sync_folder(const std::filesystem::path& folder, bool contents);

}  // namespace tnrx::latte
