// A host file the guest opened for writing. Its bytes are held in memory and reach the
// disk only through a temporary file in the same folder that is synced and renamed over
// the old file (on flush and when closed), so that a crash in the middle of a write
// leaves the last good file whole. It behaves as a binary read-write file stream: one
// position shared by reads and writes, writes past the end fill the gap with zeros, and
// in append mode every write goes to the end. Not thread-safe: the owner serialises calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace tnrx::os {

class SaveFile {
public:
    enum class Mode {
        kTruncate,  // starts empty ('w')
        kAppend,    // keeps the contents, writes at the end ('a')
        kUpdate,    // keeps the contents, position 0 ('+' alone)
    };

    // Creates an empty host file first when none exists, then reads the file's contents
    // through a read-write descriptor. Null when the host refuses either step, when the
    // path is a folder, or when the contents do not fit in memory.
    static std::unique_ptr<SaveFile> open(const std::filesystem::path& path, Mode mode);

    // Writes back pending changes (a failure is lost with the record).
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    uint64_t size() const { return bytes_.size(); }
    uint64_t position() const { return position_; }
    void seek(uint64_t position) { position_ = position; }

    // Copies up to length bytes from the position and advances it; returns the count.
    uint64_t read(void* dst, uint64_t length);
    // Writes at the position (at the end in append mode) and advances it; false when
    // memory cannot hold the result, the file unchanged then.
    bool write(const void* src, uint64_t length);
    // Replaces the host file by the current contents when they changed since the last
    // write-back; false when the host refuses (the changes stay pending for a later try).
    bool flush();

private:
    SaveFile(std::filesystem::path path, Mode mode, std::vector<uint8_t> bytes, bool dirty);

    std::filesystem::path path_;
    Mode mode_;
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
    bool dirty_;
};

}  // namespace tnrx::os
