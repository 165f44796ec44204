// Opening the path a writer is given (platform/file_write.h, platform/stream_file.h). The
// kernel follows the path's links itself, so that its rules for links, files and FIFOs
// planted in shared sticky folders (fs.protected_symlinks, protected_regular,
// protected_fifos) hold; what was reached is learnt from the opened descriptor. The path
// is also walked, for the names the user's lines show only.
//
// What is reached: a plain file (replaced, or written in place, or made), a FIFO, a device,
// a socket or a descriptor of /proc/<pid>/fd (written in place, in order: O_APPEND), or a
// folder (refused: EISDIR). Opening never blocks on a FIFO, except one with no reader:
// that open waits for its reader, as a capture into a FIFO does at the start.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/file_write.h"

namespace tnrx::platform {

enum class TargetUse {
    replace,   // the file is replaced whole: found, not opened (a direct target is opened)
    in_place,  // the file is truncated (made when missing) and written as it goes
};

struct WriteTarget {
    enum class Kind {
        file,    // a plain file, or none yet
        direct,  // written in place, in order: nothing to replace, nowhere to seek back to
    };
    Kind kind = Kind::file;
    // The file reached: the path itself, or where its links lead (with replace, the
    // kernel's own name of the file, or of the folder where the missing one is made); a
    // direct target is named as the user's lines show it.
    std::filesystem::path path;
    bool through_link = false;  // a symbolic link was followed
    // Open for writing: a direct target, or (in_place) the file; -1 otherwise. The caller
    // closes it.
    int fd = -1;
    // fd is a plain file: its bytes are placed by offset, starting at `start` (0, or the
    // end of what a file reached through /proc/<pid>/fd already held).
    bool seekable = false;
    uint64_t start = 0;
};

// Opens `file` for `use`; `make_parent` first makes the folders of a path that reaches no
// link (a link's folder is the user's). The failure names the target (or the folder that
// could not be made); no descriptor stays open then.
WriteError open_write_target(const std::filesystem::path& file, TargetUse use, bool make_parent,
                             WriteTarget* target);

}  // namespace tnrx::platform
