#include "os/fs/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "fs/host_case.h"
#include "platform/save_write_lock.h"

namespace tnrx::os {
namespace {

bool write_whole(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Syncs the folder so that the rename itself survives a power loss; best effort.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::unique_ptr<SaveFile> SaveFile::open(const std::filesystem::path& path, Mode mode) {
    // Every write mode opens an existing file: a missing one is created empty first.
    // O_NONBLOCK: a FIFO in the save folder must not block the guest thread; what is not
    // a regular file is refused below.
    int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (created < 0) return nullptr;
    ::close(created);
    tnrx::fs::forget_host_listings(path.parent_path());

    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    bool ok = true;
    if (mode != Mode::kTruncate) {
        try {
            bytes.resize(size_t(st.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        size_t done = 0;
        while (ok && done < bytes.size()) {
            ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += size_t(n);
        }
    }
    ::close(fd);
    if (!ok) return nullptr;
    // Truncation reaches the disk with the first write-back, not at open.
    const bool dirty = mode == Mode::kTruncate && st.st_size != 0;
    return std::unique_ptr<SaveFile>(new SaveFile(path, mode, std::move(bytes), dirty));
}

SaveFile::SaveFile(std::filesystem::path path, Mode mode, std::vector<uint8_t> bytes, bool dirty)
    : path_(std::move(path)), mode_(mode), bytes_(std::move(bytes)), dirty_(dirty) {}

SaveFile::~SaveFile() { flush(); }

uint64_t SaveFile::read(void* dst, uint64_t length) {
    if (position_ >= bytes_.size()) return 0;
    const uint64_t n = std::min<uint64_t>(length, bytes_.size() - position_);
    std::memcpy(dst, bytes_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

bool SaveFile::write(const void* src, uint64_t length) {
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
    if (!dirty_) return true;
    std::lock_guard<std::mutex> lock(tnrx::platform::save_write_lock());
    const std::filesystem::path folder = path_.parent_path();
    std::string pattern =
        (folder / ("." + path_.filename().string() + ".saving-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    struct stat old {};
    const mode_t perms = ::stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const bool ok = ::fchmod(fd, perms) == 0 && write_whole(fd, bytes_.data(), bytes_.size()) &&
                    ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(pattern.c_str(), path_.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    tnrx::fs::forget_host_listings(folder);
    sync_folder(folder);
    dirty_ = false;
    return true;
}

}  // namespace tnrx::os
