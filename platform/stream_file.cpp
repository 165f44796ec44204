#include "platform/stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/rewrite_temporary.h"
#include "platform/text_format.h"

namespace tnrx::platform {
namespace {

constexpr size_t kBuffer = 64 * 1024;

}  // namespace

StreamFile::~StreamFile() {
    if (fd_ >= 0) close();
}

bool StreamFile::fail(int error) {
    if (failure_) return false;
    failure_ = {file_, error != 0 ? error : EIO};
    if (on_failure) on_failure(failure_);
    return false;
}

WriteError StreamFile::open(const std::filesystem::path& file, bool make_parent) {
    if (fd_ >= 0) close();
    file_ = file;
    failure_ = {};
    end_ = written_ = 0;
    buffer_.clear();
    if (make_parent) {
        if (WriteError folder = make_folders(file.parent_path())) {
            failure_ = folder;
            if (on_failure) on_failure(failure_);
            return failure_;
        }
    }
    temp_ = rewrite_temporary_template(file);
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        fail(errno);
        return failure_;
    }
    // mkstemp makes the file 0600; the file takes the old one's permissions, or 0644.
    struct stat old {};
    const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        ::close(fd_);
        ::unlink(temp_.c_str());
        fd_ = -1;
        fail(error);
        return failure_;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    return {};
}

bool StreamFile::write_out(const char* p, size_t left, uint64_t offset) {
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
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
    // What is still buffered goes out first, so that these bytes are not overwritten by it.
    if (offset + size > written_ && !flush()) return false;
    return write_out(static_cast<const char*>(data), size, offset);
}

void StreamFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    buffer_.clear();
    buffer_.shrink_to_fit();
}

WriteError StreamFile::close() {
    if (fd_ < 0) return failure_;
    bool ok = flush();
    if (ok && ::fsync(fd_) != 0) ok = fail(errno);
    if (::close(fd_) != 0 && ok) ok = fail(errno);
    fd_ = -1;
    if (ok && std::rename(temp_.c_str(), file_.c_str()) != 0) ok = fail(errno);
    if (!ok) ::unlink(temp_.c_str());
    buffer_.clear();
    buffer_.shrink_to_fit();
    return failure_;
}

}  // namespace tnrx::platform
