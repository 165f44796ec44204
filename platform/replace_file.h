// Writing a file whole or not at all: the bytes go to a temporary file beside it (a
// rewrite temporary, platform/rewrite_temporary.h), which is renamed over the old file, so
// a crash or a failed write leaves the old file whole (or no file, when there was none).
// False when any step fails; the temporary is removed then and the file is untouched.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tnrx::platform {

struct ReplaceFileOptions {
    // The temporary's name: the one of this process (rewrite_temporary), or a random one,
    // for writers of the same file that may run at once.
    bool unique_temporary = false;
    // Flush the bytes to the disk before the rename.
    bool sync = true;
    // The new file gets the old file's permissions; a new file (or every file, when false)
    // gets 0666 less the umask.
    bool keep_permissions = true;
    // After the rename, sync the folder so that the rename survives a power loss.
    bool sync_folder = false;
};

// Writes every byte to fd, again after an interruption or a short write; false with errno
// set when a write fails (ENOSPC for one that took nothing).
bool write_all(int fd, const void* data, size_t size);

// `error` (when set) receives the errno of the step that failed, 0 on success.
bool replace_file_bytes(const std::filesystem::path& file, const void* data, size_t size,
                        const ReplaceFileOptions& options, int* error = nullptr);

}  // namespace tnrx::platform
