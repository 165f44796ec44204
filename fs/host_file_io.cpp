/*
 * Wraps POSIX descriptors and positioned reads. A HostFd owns its descriptor and closes it when
 * destroyed, while the read functions only borrow the number, so the owner must outlive the read.
 * One read loop accepts a shortfall and reports the count, the other turns it into failure; both
 * go through the same retrying helper.
 */
#include "fs/host_file_io.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tnrx::fs {

namespace {

constexpr uint64_t kMaxFileOffset = static_cast<uint64_t>(INT64_MAX);

// One positioned read; -1 on failure, EINTR retried.
int64_t pread_once(int fd, void* dst, uint64_t length, uint64_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, dst, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

HostFd& HostFd::operator=(HostFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

HostFd::~HostFd() {
    if (fd_ >= 0) ::close(fd_);
}

// The caller becomes the owner and must close the result; the -1 left behind keeps the destructor
// from closing it too.
int HostFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

HostFd HostFd::open_read(const std::filesystem::path& path) {
    // Without O_NONBLOCK a FIFO would block the caller until some writer appears; what is
    // neither a regular file nor a folder is refused once open.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // Wrapped before the checks, so the refusal below also closes the descriptor.
    HostFd out(fd);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))) {
        return HostFd();
    }
    return out;
}

std::optional<uint64_t> HostFd::file_size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

uint64_t pread_upto(int fd, uint64_t limit, uint64_t offset, void* dst, uint64_t length, uint64_t piece) {
    auto* out = static_cast<unsigned char*>(dst);
    uint64_t total = 0;
    if (piece == 0) return 0;
    // offset < limit <= INT64_MAX inside the loop, so offset + total never wraps.
    while (total < length && offset < limit && offset + total < limit && offset + total <= kMaxFileOffset) {
        // Only the start of a read is held below `limit`. With limit 100, offset 90 and length 50,
        // all 50 bytes are requested, and the end of a 100-byte file cuts them to 10.
        uint64_t want = length - total < piece ? length - total : piece;
        int64_t n = pread_once(fd, out + total, want, offset + total);
        if (n <= 0) break;
        total += static_cast<uint64_t>(n);
    }
    return total;
}

bool pread_exact(int fd, uint64_t offset, void* dst, uint64_t length) {
    // Written as a subtraction because offset + length could wrap around and pass the test.
    if (offset > kMaxFileOffset || length > kMaxFileOffset - offset) return false;
    auto* out = static_cast<unsigned char*>(dst);
    uint64_t total = 0;
    while (total < length) {
        uint64_t want = length - total < kMaxReadPiece ? length - total : kMaxReadPiece;
        int64_t n = pread_once(fd, out + total, want, offset + total);
        if (n <= 0) return false;
        total += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace tnrx::fs
