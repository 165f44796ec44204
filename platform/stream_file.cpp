#include "platform/stream_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/rewrite_temporary.h"
#include "platform/text_format.h"
#include "platform/write_target.h"

namespace tnrx::platform {
namespace {

constexpr size_t kBuffer = 64 * 1024;

}  // namespace

StreamFile::StreamFile() = default;

StreamFile::~StreamFile() {
    if (fd_ >= 0) close();
}

bool StreamFile::fail(int error) {
    if (failure_) return false;
    failure_ = {file_, error != 0 ? error : EIO};
    if (on_failure) on_failure(failure_);
    return false;
}

WriteError StreamFile::open(const std::filesystem::path& file, bool make_parent, StreamPlacing placing) {
    if (fd_ >= 0) close();
    temp_.clear();
    failure_ = {};
    end_ = written_ = 0;
    buffer_.clear();
    const TargetUse use = placing == StreamPlacing::as_it_goes ? TargetUse::in_place : TargetUse::replace;
    WriteTarget target;
    const WriteError opened = open_write_target(file, use, make_parent, &target);
    file_ = target.path;
    fd_ = target.fd;
    seekable_ = target.seekable;
    start_ = target.start;
    if (opened) {
        // A folder that could not be made is named as it is.
        failure_ = opened;
        if (on_failure) on_failure(failure_);
        return failure_;
    }
    if (fd_ >= 0) return failure_;
    // Whole at close: a temporary beside the file reached.
    seekable_ = true;
    if (target.through_link) remove_temporaries_of(file_);
    writing_ = std::make_unique<FolderWriteLock>(file_.parent_path(), LOCK_SH);
    fd_ = create_unique_temporary(file_, &temp_);
    if (fd_ < 0) {
        writing_.reset();
        fail(errno);
        return failure_;
    }
    // The file keeps the old one's permissions; a new one has 0666 less the umask.
    struct stat old {};
    if (::stat(file_.c_str(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0) {
        const int error = errno;
        discard();
        fail(error);
    }
    return failure_;
}

bool StreamFile::write_out(const char* p, size_t left, uint64_t offset, uint64_t* reached) {
    while (left > 0) {
        const ssize_t n =
            seekable_ ? ::pwrite(fd_, p, left, static_cast<off_t>(start_ + offset)) : ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n == 0 ? ENOSPC : errno);
        p += n;
        left -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
        if (reached) *reached += static_cast<uint64_t>(n);
    }
    return true;
}

bool StreamFile::flush() {
    if (fd_ < 0 || failure_) return false;
    // written_ counts every byte that reached the file, also those of a write cut short.
    const bool ok = write_out(buffer_.data(), buffer_.size(), written_, &written_);
    buffer_.clear();
    return ok;
}

bool StreamFile::write(const void* data, size_t size) {
    if (fd_ < 0 || failure_) return false;
    buffer_.append(static_cast<const char*>(data), size);
    end_ += size;
    return buffer_.size() < kBuffer || flush();
}

bool StreamFile::print(const char* format, ...) {
    if (fd_ < 0 || failure_) return false;
    const size_t before = buffer_.size();
    va_list args;
    va_start(args, format);
    const bool formatted = append_vformat(buffer_, format, args);
    va_end(args);
    end_ += buffer_.size() - before;
    return formatted && (buffer_.size() < kBuffer || flush());
}

bool StreamFile::write_at(uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0) return false;
    if (offset + size > end_) return fail(EINVAL);
    if (!seekable_) {
        // What went out is the reader's: only bytes still buffered can change.
        if (failure_ || offset < written_) return false;
        std::memcpy(buffer_.data() + (offset - written_), data, size);
        return true;
    }
    if (failure_) {
        // Bytes that reached the file can still be overwritten, which takes no room: a
        // header that counts what a full disk let through.
        return offset + size <= written_ && write_out(static_cast<const char*>(data), size, offset, nullptr);
    }
    // What is still buffered goes out first, so that these bytes are not overwritten by it.
    if (offset + size > written_ && !flush()) return false;
    return write_out(static_cast<const char*>(data), size, offset, nullptr);
}

void StreamFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    writing_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
}

WriteError StreamFile::close() {
    if (fd_ < 0) return failure_;
    bool ok = flush();
    const bool whole = !temp_.empty();
    if (ok && whole && ::fsync(fd_) != 0) ok = fail(errno);
    if (::close(fd_) != 0 && ok) ok = fail(errno);
    fd_ = -1;
    if (whole) {
        if (ok && std::rename(temp_.c_str(), file_.c_str()) != 0) ok = fail(errno);
        if (!ok) ::unlink(temp_.c_str());
        temp_.clear();
        writing_.reset();
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    return failure_;
}

}  // namespace tnrx::platform
