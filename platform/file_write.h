// The one way Vanteo writes a file. A whole file goes through replace_file (a temporary
// beside it, renamed over the old file once every byte and the close succeeded); a stream
// (platform/stream_file.h) is written at its path as it goes and checks every write.
// Either way a failure comes back as a WriteError: the path of the call that failed (the
// folder that could not be made, not the file below it) and that call's errno, so that
// the user's line names the real cause.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/replace_file.h"

namespace tnrx::platform {

struct WriteError {
    std::filesystem::path path;  // the file, or the folder that could not be made
    int error = 0;               // errno of the failed call; 0: no failure
    explicit operator bool() const { return error != 0; }
    // "<path>: <strerror(error)>"
    std::string text() const;
    // The reason alone when the failure is about `subject` itself (the line names it
    // already), else text(): the folder above it that is to be mended.
    std::string text_about(const std::filesystem::path& subject) const;
};

// For writers that answer true or false: `written` goes to *failure (when given); true
// when it is no failure.
inline bool hand_on(const WriteError& written, WriteError* failure) {
    if (failure) *failure = written;
    return !written;
}

// "cannot write <path>: <reason>": the line a writer prints (after its own prefix).
std::string cannot_write_line(const WriteError& failure);

// Makes `folder` and the folders above it that are missing. The failure names the first
// folder that could not be made (or the one that is a file, ENOTDIR).
WriteError make_folders(const std::filesystem::path& folder);

struct WriteFileOptions {
    ReplaceFileOptions replace;
    // Make the file's folder (and those above it) first when missing.
    bool make_parent = false;
};

// Writes the file whole or not at all (replace_file_bytes); on failure the old file, or
// no file, stays in its place. Symbolic links are followed by the kernel, under its rules
// (platform/write_target.h): the file they lead to is replaced (a dangling link's target
// is made, never its folder) and the links stay, and what killed rewrites of that file
// left beside it goes. A FIFO or a device (also as /proc/self/fd/N) is written directly;
// a folder is refused (EISDIR).
WriteError write_file(const std::filesystem::path& file, const void* data, size_t size,
                      const WriteFileOptions& options = {});
WriteError write_file(const std::filesystem::path& file, const std::string& bytes,
                      const WriteFileOptions& options = {});

}  // namespace tnrx::platform
