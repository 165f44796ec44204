// A host file the guest opened for writing. Its bytes are held in memory and reach the
// disk only through a temporary file in the same folder that is synced and renamed over
// the old file (on flush and when closed), so that a crash or a failed write-back at any
// moment leaves the last good file whole (or no file, when there was none). It behaves as a binary read-write file stream: one
// position shared by reads and writes, writes past the end fill the gap with zeros, and
// in append mode every write goes to the end. One owner makes the calls; the launcher's
// slot rewrites reach the bytes from its own thread (platform/save_write_lock.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_write.h"

namespace tnrx::os {

class SaveFile {
public:
    enum class Mode {
        kTruncate,  // starts empty ('w')
        kAppend,    // keeps the contents, writes at the end ('a')
        kUpdate,    // keeps the contents, position 0 ('+' alone)
    };

    // Reads an existing file's contents through a read-write descriptor; a missing file
    // starts empty and appears on disk with its first write-back. Null when the host
    // refuses the descriptor (or, for a missing file, the folder refuses writing), when
    // the path is not a regular file, or when the contents are over 256 MiB or cannot be
    // read; each is told (report_save_write_failure, report_save_read_failure).
    static std::unique_ptr<SaveFile> open(const std::filesystem::path& path, Mode mode);

    // Writes back pending changes (a failure is reported and lost with the record).
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    uint64_t size() const;
    uint64_t position() const;
    void seek(uint64_t position);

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
    bool flush_locked();   // save_write_lock() held
    void register_open();  // save_write_lock() held: joins the list of open save files
    // Runs `read` on the newest open copy of the file at `path` with pending changes, its
    // lock held; false when there is none.
    static bool read_newest_pending(const std::filesystem::path& path,
                                    const std::function<void(const std::vector<uint8_t>&)>& read);
    friend std::optional<std::vector<uint8_t>> pending_save_contents(const std::filesystem::path&);
    friend std::optional<uint64_t> pending_save_contents_size(const std::filesystem::path&);
    friend std::map<std::string, uint64_t> pending_saves_in(const std::filesystem::path&);
    friend void patch_open_save_copies(const std::filesystem::path&, uint64_t, const uint8_t*, size_t);

    std::filesystem::path path_;
    std::filesystem::path identity_;  // path_ made absolute and free of links, to match the launcher's path
    Mode mode_;
    mutable std::mutex mutex_;  // the bytes, position and dirty flag: the launcher patches from its thread
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
    bool dirty_;
    std::vector<SaveFile*>* open_list_ = nullptr;  // the list it joined at open
};

// What a reader of the file in this run must see while a save file open on it holds
// changes not yet written back: a copy of the newest such contents; none when every open
// copy matches the disk (or none is open). Any thread.
std::optional<std::vector<uint8_t>> pending_save_contents(const std::filesystem::path& path);
// The size of those contents, without the copy.
std::optional<uint64_t> pending_save_contents_size(const std::filesystem::path& path);

// The same for a listing of the folder: the name and pending size of each file in it that
// an open save file holds changes of.
std::map<std::string, uint64_t> pending_saves_in(const std::filesystem::path& folder);

// Called once per file or folder and run with the line reporting a failed write-back or a
// folder that could not be made, besides its print on stderr (the launcher shows it as a
// toast). Any thread; empty: print only.
void set_save_write_failure_listener(std::function<void(const std::string&)> listener);
// Tells a save file that cannot be written: "save: can't write back <path>: <reason>" on
// stderr and to the listener, once per path and run. Any thread.
void report_save_write_failure(const tnrx::platform::WriteError& failure);
// Tells a save folder that cannot be made (make_folders' failure: the first folder that
// could not be made, or the file in its place): "save: can't make folder <path>: <reason>",
// the same way and once per path and run.
void report_save_folder_failure(const tnrx::platform::WriteError& failure);
// Tells a save that is there but cannot be read, which the guest is refused (a folder, a
// FIFO, a device, a file over 256 MiB): "save: can't read <path>: <reason>", the path
// escaped, the same way and once per path and run.
void report_save_read_failure(const std::filesystem::path& path, const std::string& reason);

// The temporary files of a write-back are rewrite temporaries (platform/rewrite_temporary.h);
// a write killed half-way leaves one behind. Removes those in the folder and its subfolders,
// skipping a folder in which a rewrite is running (in this or another process). Returns how
// many were removed. Also removes what an earlier version's rewrite of Vanteo's own files in
// the save folder (the quest slots, the item sets) left, "<file>.tmp<pid>", when no
// running process has that id.
int remove_save_leftovers(const std::filesystem::path& folder);
// Whether `name` is such an earlier version's temporary (kept out of the guest's listings).
bool is_old_save_temporary(std::string_view name);

}  // namespace tnrx::os
