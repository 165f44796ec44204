// Host file access for trees and archives: a read-only descriptor and positioned reads
// (pread) issued in pieces. No call keeps a file position, so one descriptor serves
// reads from any number of threads. Failures come back as false or short counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tnrx::fs {

// Largest single host read: reads are issued in pieces of at most 1 GiB.
inline constexpr uint64_t kMaxReadPiece = 0x40000000;

class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd();

    // Opens a path read-only without blocking (a folder opens too: file_size refuses it);
    // invalid on failure and for anything that is neither a regular file nor a folder
    // (FIFOs, devices, sockets).
    static HostFd open_read(const std::filesystem::path& path);

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release();

    // Size of the open file, or nothing when the query fails or it is a folder.
    std::optional<uint64_t> file_size() const;

private:
    int fd_ = -1;
};

// Reads up to `length` bytes at `offset`, stopping at the first failed or empty host read
// and issuing no host read that begins at or beyond `limit`. Returns the bytes copied.
uint64_t pread_upto(int fd, uint64_t limit, uint64_t offset, void* dst, uint64_t length,
                    uint64_t piece = kMaxReadPiece);

// Reads exactly `length` bytes at `offset`; false on a failed or empty host read, or when
// offset + length does not fit in a file offset.
bool pread_exact(int fd, uint64_t offset, void* dst, uint64_t length);

}  // namespace tnrx::fs
