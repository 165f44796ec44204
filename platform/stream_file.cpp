#include "platform/stream_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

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
    const WriteTarget target = write_target(file);
    file_ = target.path;
    temp_.clear();
    failure_ = {};
    end_ = written_ = 0;
    seekable_ = true;
    buffer_.clear();
    if (target.error != 0) {
        fail(target.error);
        return failure_;
    }
    switch (target.kind) {
        case WriteTarget::Kind::folder: fail(EISDIR); return failure_;
        case WriteTarget::Kind::direct:
            fd_ = open_direct(file_);
            seekable_ = false;
            if (fd_ < 0) fail(errno);
            return failure_;
        case WriteTarget::Kind::file: break;
    }
    if (make_parent && !target.through_link) {
        if (WriteError folder = make_folders(file_.parent_path())) {
            failure_ = folder;
            if (on_failure) on_failure(failure_);
            return failure_;
        }
    }
    if (placing == StreamPlacing::as_it_goes) {
        fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(errno);
        return failure_;
    }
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

bool StreamFile::write_out(const char* p, size_t left, uint64_t offset) {
    std::optional<PipeSignalHeld> quiet;
    if (!seekable_) quiet.emplace();
    while (left > 0) {
        const ssize_t n =
            seekable_ ? ::pwrite(fd_, p, left, static_cast<off_t>(offset)) : ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n == 0 ? ENOSPC : errno);
        p += n;
        left -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool StreamFile::flush() {
    if (fd_ < 0 || failure_) return false;
    const bool ok = write_out(buffer_.data(), buffer_.size(), written_);
    if (ok) written_ += buffer_.size();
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
    if (fd_ < 0 || failure_) return false;
    if (offset + size > end_) return fail(EINVAL);
    if (!seekable_) {
        // What went out is the reader's; the part still buffered takes the new bytes.
        const uint64_t from = std::max(offset, written_);
        if (from < offset + size)
            std::memcpy(buffer_.data() + (from - written_), static_cast<const char*>(data) + (from - offset),
                        offset + size - from);
        return true;
    }
    // What is still buffered goes out first, so that these bytes are not overwritten by it.
    if (offset + size > written_ && !flush()) return false;
    return write_out(static_cast<const char*>(data), size, offset);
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
