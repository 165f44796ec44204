// A file written as a stream (the sound capture, the play log). The bytes go to a
// temporary beside the file (platform/rewrite_temporary.h) and the file appears, whole,
// when close() succeeds; until then an old file of that name stays as it was. Every write
// is checked: the first failure is told once, through `on_failure` (set before open), and
// the writes after it are dropped; close() then removes the temporary and returns that
// failure. Not thread-safe: one writer, or the caller's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_write.h"

namespace tnrx::platform {

class StreamFile {
public:
    StreamFile() = default;
    ~StreamFile();  // closes (an unclosed stream is put in place as a close would)
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Called once, with the first failure of open, a write or close.
    std::function<void(const WriteError&)> on_failure;

    // Starts the stream; `make_parent` makes the file's folder when missing.
    WriteError open(const std::filesystem::path& file, bool make_parent = false);
    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return static_cast<bool>(failure_); }
    const std::filesystem::path& path() const { return file_; }
    // Bytes appended so far.
    uint64_t size() const { return end_; }

    // Appends (buffered); false once a write has failed.
    bool write(const void* data, size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // printf-style text, appended.
    bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Overwrites bytes already appended (a header filled in later); written at once.
    bool write_at(uint64_t offset, const void* data, size_t size);
    // Hands the buffered bytes to the system, so that a reader of the temporary (or a
    // crash) sees them.
    bool flush();
    // Drops the stream for a reason of the caller's (what it streams could not be
    // made): the temporary is removed and the file left as it was; nothing is told.
    void discard();
    // Syncs, closes and renames the temporary over the file. The first failure of the
    // stream's life when there was one (the file is then left as it was).
    WriteError close();

private:
    bool fail(int error);
    bool write_out(const char* data, size_t size, uint64_t offset);

    std::filesystem::path file_;
    std::string temp_;
    int fd_ = -1;
    uint64_t end_ = 0;      // bytes appended, buffered ones included
    uint64_t written_ = 0;  // bytes handed to the system
    std::string buffer_;
    WriteError failure_;
};

}  // namespace tnrx::platform
