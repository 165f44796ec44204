#include "os/fs/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include "fs/host_case.h"
#include "os/fs/fs_state.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/rewrite_temporary.h"
#include "platform/save_write_lock.h"
#include "platform/text_format.h"

namespace tnrx::os {
namespace {

std::vector<SaveFile*>& open_saves() { return fs_state().open_saves; }

std::filesystem::path identity_of(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : p;
}

// One line on stderr and to the listener, the first time a path fails in this run: the
// game goes on, and a player who is not told would lose the progress. The terminal's line
// is escaped as every report is: a name cannot split it or reach the terminal as control.
void report_save_line(const std::filesystem::path& path, const std::string& line) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.listener_mutex);
    if (!fs.reported_failures.insert(path.string()).second) return;
    std::fprintf(stderr, "%s\n", tnrx::platform::escaped_for_report(line).c_str());
    std::fflush(stderr);
    if (fs.failure_listener) fs.failure_listener(line);
}

void report_save_failure(const char* what, const tnrx::platform::WriteError& failure) {
    report_save_line(failure.path, what + failure.text());
}

// The size no save of the game comes near; a larger file is refused, not loaded whole.
constexpr uint64_t kMaxSaveBytes = 256u << 20;

}  // namespace

void report_save_write_failure(const tnrx::platform::WriteError& failure) {
    report_save_failure("save: can't write back ", failure);
}

// A folder is no save that failed to be written: the player mends the folder (or the file
// in its way), not the disk.
void report_save_folder_failure(const tnrx::platform::WriteError& failure) {
    report_save_failure("save: can't make folder ", failure);
}

void report_save_read_failure(const std::filesystem::path& path, const std::string& reason) {
    report_save_line(path, "save: can't read " + path.string() + ": " + reason);
}

// Installed as the platform's open-save patch: the launcher calls it with the save lock
// held, right after it replaced the slot on disk.
void patch_open_save_copies(const std::filesystem::path& file, uint64_t offset, const uint8_t* bytes,
                            size_t size) {
    const std::filesystem::path identity = identity_of(file);
    for (SaveFile* save : open_saves()) {
        if (save->identity_ != identity) continue;
        std::lock_guard lock(save->mutex_);
        // Only what the copy holds already: a copy being written anew gets the rest from
        // the game's own memory, and growing it would move an append.
        if (offset >= save->bytes_.size()) continue;
        const size_t n = size_t(std::min<uint64_t>(size, save->bytes_.size() - offset));
        std::memcpy(save->bytes_.data() + offset, bytes, n);
    }
}

std::unique_ptr<SaveFile> SaveFile::open(const std::filesystem::path& path, Mode mode) {
    // From the read to the registration under the lock: a slot the launcher writes
    // meanwhile is either in what is read or patched into the registered copy.
    std::lock_guard<std::mutex> save_lock(tnrx::platform::save_write_lock());
    tnrx::platform::set_open_save_patch(patch_open_save_copies);
    // O_NONBLOCK: a FIFO in the save folder must not block the guest thread; what is not
    // a regular file is refused below.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int refused = errno;
        // A missing file is not made here: until its first write-back lands nothing is on
        // disk, so a process that dies before leaves no empty save behind. The folder must
        // take the file, as creating it at once would have shown. Either refusal is told:
        // the guest only sees its status, and the player would never learn that the game
        // cannot save.
        const std::filesystem::path folder = path.parent_path();
        if (refused != ENOENT) {
            report_save_write_failure({path, refused});
            return nullptr;
        }
        if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            const int unwritable = errno;
            report_save_write_failure({path, unwritable});
            return nullptr;
        }
        std::unique_ptr<SaveFile> file(new SaveFile(path, mode, {}, true));
        file->register_open();
        return file;
    }
    // The contents are read whole but for a truncating open, which only needs to know that
    // the path is a save file at all.
    tnrx::platform::FileRead read =
        tnrx::platform::read_open_file(fd, mode == Mode::kTruncate ? 0 : kMaxSaveBytes,
                                       mode == Mode::kTruncate ? tnrx::platform::BeyondLimit::first_bytes
                                                               : tnrx::platform::BeyondLimit::refuse);
    ::close(fd);
    if (!read) {
        // The guest is refused as before; the player learns which file and why.
        report_save_read_failure(path, read.reason());
        return nullptr;
    }
    std::vector<uint8_t> bytes(read.bytes.begin(), read.bytes.end());
    // Truncation reaches the disk with the first write-back, not at open.
    const bool dirty = mode == Mode::kTruncate && read.size != 0;
    std::unique_ptr<SaveFile> file(new SaveFile(path, mode, std::move(bytes), dirty));
    file->register_open();
    return file;
}

bool SaveFile::read_newest_pending(const std::filesystem::path& path,
                                   const std::function<void(const std::vector<uint8_t>&)>& read) {
    const std::filesystem::path identity = identity_of(path);
    std::lock_guard<std::mutex> save_lock(tnrx::platform::save_write_lock());
    const std::vector<SaveFile*>& saves = open_saves();
    for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
        SaveFile* save = *it;
        if (save->identity_ != identity) continue;
        std::lock_guard lock(save->mutex_);
        if (!save->dirty_) continue;
        read(save->bytes_);
        return true;
    }
    return false;
}

std::optional<std::vector<uint8_t>> pending_save_contents(const std::filesystem::path& path) {
    std::optional<std::vector<uint8_t>> contents;
    SaveFile::read_newest_pending(path, [&](const std::vector<uint8_t>& bytes) { contents = bytes; });
    return contents;
}

std::optional<uint64_t> pending_save_contents_size(const std::filesystem::path& path) {
    std::optional<uint64_t> size;
    SaveFile::read_newest_pending(path, [&](const std::vector<uint8_t>& bytes) { size = bytes.size(); });
    return size;
}

std::map<std::string, uint64_t> pending_saves_in(const std::filesystem::path& folder) {
    const std::filesystem::path identity = identity_of(folder);
    std::map<std::string, uint64_t> found;
    std::lock_guard<std::mutex> save_lock(tnrx::platform::save_write_lock());
    for (SaveFile* save : open_saves()) {  // oldest first: the newest copy's size stays
        if (save->identity_.parent_path() != identity) continue;
        std::lock_guard lock(save->mutex_);
        if (save->dirty_) found[save->path_.filename().string()] = save->bytes_.size();
    }
    return found;
}

SaveFile::SaveFile(std::filesystem::path path, Mode mode, std::vector<uint8_t> bytes, bool dirty)
    : path_(std::move(path)),
      identity_(identity_of(path_)),
      mode_(mode),
      bytes_(std::move(bytes)),
      dirty_(dirty) {}

// With the save lock held. The list is kept, so that the file leaves the one it joined
// even when a test has renewed the file system's record meanwhile.
void SaveFile::register_open() {
    open_list_ = &open_saves();
    open_list_->push_back(this);
}

SaveFile::~SaveFile() {
    std::lock_guard<std::mutex> save_lock(tnrx::platform::save_write_lock());
    flush_locked();
    std::erase(*open_list_, this);
}

uint64_t SaveFile::size() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
}

uint64_t SaveFile::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

void SaveFile::seek(uint64_t position) {
    std::lock_guard lock(mutex_);
    position_ = position;
}

uint64_t SaveFile::read(void* dst, uint64_t length) {
    std::lock_guard lock(mutex_);
    if (position_ >= bytes_.size()) return 0;
    const uint64_t n = std::min<uint64_t>(length, bytes_.size() - position_);
    std::memcpy(dst, bytes_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

bool SaveFile::write(const void* src, uint64_t length) {
    std::lock_guard lock(mutex_);
    // Writing nothing moves nothing, as on a stream (append mode included).
    if (length == 0) return true;
    const uint64_t at = mode_ == Mode::kAppend ? bytes_.size() : position_;
    const uint64_t end = at + length;
    if (end < at) return false;
    try {
        if (end > bytes_.size()) bytes_.resize(size_t(end));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    std::memcpy(bytes_.data() + at, src, size_t(length));
    position_ = end;
    dirty_ = true;
    return true;
}

bool SaveFile::flush() {
    std::lock_guard<std::mutex> save_lock(tnrx::platform::save_write_lock());
    return flush_locked();
}

bool SaveFile::flush_locked() {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    tnrx::platform::WriteFileOptions options;
    options.replace.unique_temporary = true;
    options.replace.sync_folder = true;
    if (const tnrx::platform::WriteError failure =
            tnrx::platform::write_file(path_, bytes_.data(), bytes_.size(), options)) {
        report_save_write_failure(failure);
        return false;
    }
    tnrx::fs::forget_host_listings(path_.parent_path());
    dirty_ = false;
    return true;
}

void set_save_write_failure_listener(std::function<void(const std::string&)> listener) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.listener_mutex);
    fs.failure_listener = std::move(listener);
}

bool is_old_save_temporary(std::string_view name) {
    // The launcher's quest slots and the item-set file; the game's own saves were always
    // written through rewrite temporaries.
    const std::string_view base = tnrx::platform::old_temporary_base(name);
    return base == "quest1" || base == "quest2" || base == "quest3" || base == "quest4" ||
           base == "vanteo-item-sets.ini";
}

int remove_save_leftovers(const std::filesystem::path& folder) {
    return tnrx::platform::remove_rewrite_temporaries(
        folder, true, tnrx::fs::forget_host_listings,
        [](const std::filesystem::path&, std::string_view name) {
            return is_old_save_temporary(name) && tnrx::platform::old_temporary_writer_gone(name);
        });
}

}  // namespace tnrx::os
