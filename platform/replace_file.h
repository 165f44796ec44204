// Writing a file whole or not at all: the bytes go to a temporary file beside it (a
// rewrite temporary, platform/rewrite_temporary.h), which is renamed over the old file, so
// a crash or a failed write leaves the old file whole (or no file, when there was none).
// False when any step fails; the temporary is removed then and the file is untouched.
#pragma once

#include <signal.h>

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

// What a write to a path reaches once its symbolic links are followed.
struct WriteTarget {
    enum class Kind {
        file,    // a plain file, or none yet: replaced, or made
        direct,  // a FIFO, a device, a socket or a descriptor of /proc/<pid>/fd: opened and
                 // written in place, in order (nothing to replace, nowhere to seek back to)
        folder,  // refused: EISDIR
    };
    // The file reached: `file` itself, or where its links lead (a dangling link's target,
    // which is then made); for a descriptor of /proc the last name before it.
    std::filesystem::path path;
    Kind kind = Kind::file;
    bool through_link = false;  // a symbolic link was followed
    int error = 0;              // ELOOP, or why a link could not be read
};
WriteTarget write_target(const std::filesystem::path& file);

// Opens a direct target (above) for writing: -1 with errno set.
int open_direct(const std::filesystem::path& path);

// Held around writes to a direct target: a FIFO whose reader went away fails the write
// with EPIPE, a failure like any other, instead of ending the process with SIGPIPE. For
// the calling thread only.
class PipeSignalHeld {
public:
    PipeSignalHeld();
    ~PipeSignalHeld();
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t before_;
    bool pending_before_ = false;
};

// A file that holds the user's data, with the default options, written as write_file
// (platform/file_write.h) writes it. `error` as above.
bool replace_file_contents(const std::filesystem::path& file, const std::string& text, int* error = nullptr);

}  // namespace tnrx::platform
