// A file written as a stream (the sound capture, the play log, an archive). By default it
// is written at its path as it goes: opened there, truncated, and whatever flush() handed
// over stays however the process ends. With StreamPlacing::whole_at_close the bytes go to
// a temporary beside the file (platform/rewrite_temporary.h) and the file appears, whole,
// when close() succeeds; until then an old file of that name stays as it was. Paths are
// taken as write_file takes them (platform/file_write.h, platform/write_target.h): links
// followed by the kernel, a FIFO or a device written directly, a folder refused at open.
// Every write is checked: the first failure is told once, through `on_failure` (set before
// open), and the writes after it are dropped. Not thread-safe: one writer, or the caller's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_write.h"

namespace tnrx::platform {

class FolderWriteLock;

enum class StreamPlacing { as_it_goes, whole_at_close };

class StreamFile {
public:
    StreamFile();
    ~StreamFile();  // closes (an unclosed stream is closed as close() would)
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Called once, with the first failure of open, a write or close.
    std::function<void(const WriteError&)> on_failure;

    // Starts the stream; `make_parent` makes the file's folder when missing (not the folder
    // of a link's target).
    WriteError open(const std::filesystem::path& file, bool make_parent = false,
                    StreamPlacing placing = StreamPlacing::as_it_goes);
    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return static_cast<bool>(failure_); }
    // Where the bytes go: the file, or where its links lead.
    const std::filesystem::path& path() const { return file_; }
    // Bytes appended so far.
    uint64_t size() const { return end_; }

    // Appends (buffered); false once a write has failed.
    bool write(const void* data, size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // printf-style text, appended.
    bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes that reached the file (handed to the system), those of a write cut short by a
    // failure included.
    uint64_t reached() const { return written_; }
    // The bytes go to a plain file, where they can be overwritten after they went out; not
    // to a FIFO, a pipe or a device.
    bool seekable() const { return seekable_; }

    // Overwrites bytes already appended (a header filled in later). False when it changed
    // nothing: on a target that is not seekable, any of those bytes went out already (what
    // went out is the reader's); after a failure, any of them did not reach the file (the
    // bytes that did can still be overwritten, which takes no room on a full disk).
    bool write_at(uint64_t offset, const void* data, size_t size);
    // Hands the buffered bytes to the system: a reader of the file (or a crash) sees them.
    bool flush();
    // Drops the stream for a reason of the caller's (what it streams could not be made):
    // whole at close, the temporary is removed and the file left as it was; as it goes,
    // the file keeps what was handed over. Nothing is told.
    void discard();
    // Hands over the rest and closes (whole at close: syncs and renames the temporary
    // over the file). The first failure of the stream's life when there was one (whole at
    // close, the file is then left as it was).
    WriteError close();

private:
    bool fail(int error);
    // Writes at `offset` of the stream (seekable) or appends; `reached` (when set) counts
    // the bytes that went out.
    bool write_out(const char* data, size_t size, uint64_t offset, uint64_t* reached);

    std::filesystem::path file_;
    std::string temp_;  // whole at close: the temporary
    int fd_ = -1;
    bool seekable_ = true;  // a file; not a FIFO or a device
    uint64_t start_ = 0;    // where the stream starts in a seekable file
    uint64_t end_ = 0;      // bytes appended, buffered ones included
    uint64_t written_ = 0;  // bytes handed to the system
    std::string buffer_;
    WriteError failure_;
    std::unique_ptr<FolderWriteLock> writing_;  // held while the temporary exists
};

}  // namespace tnrx::platform
