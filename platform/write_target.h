// What a write to a path reaches once its symbolic links are followed, for the writers of
// platform/file_write.h and platform/stream_file.h: a plain file (replaced or made), a
// FIFO or a device that is written in place, or a folder that is refused.
#pragma once

#include <signal.h>

#include <filesystem>

namespace tnrx::platform {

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

}  // namespace tnrx::platform
