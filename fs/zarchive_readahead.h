// Read-ahead of archive bytes on one helper thread: a reader that has reached the end of
// an offset record asks for the next record's stored bytes and decompresses meanwhile, so
// the host read overlaps the decompression. A span belongs to one reading thread and has
// at most one request outstanding; the helper reads one span at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace tnrx::fs {

class ReadAheadSpan {
 public:
  ReadAheadSpan() = default;
  ReadAheadSpan(const ReadAheadSpan&) = delete;
  ReadAheadSpan& operator=(const ReadAheadSpan&) = delete;
  ~ReadAheadSpan();  // withdraws a queued request, waits for a running one

  // Queues a read of `length` bytes at file offset `at` of `fd`, for the archive with
  // identity `archive`, withdrawing a queued earlier request. Does nothing while the
  // helper is still reading an earlier one, or when no helper thread can be started.
  void request(std::uint64_t archive, int fd, std::uint64_t at, std::uint64_t length);

  // True when the span was asked for the archive's host range [at, at + length).
  bool covers(std::uint64_t archive, std::uint64_t at, std::uint64_t length) const {
    return archive_ != 0 && archive == archive_ && at >= at_ && length <= length_ &&
           at - at_ <= length_ - length;
  }

  // Never waits: returns the bytes at file offset `at` when the whole span has been read,
  // else null. A queued request is withdrawn; one the helper is reading stays running.
  const std::uint8_t* settle(std::uint64_t at);

  // The helper's side: reads the span (called without the helper's lock held).
  bool read_now();

 private:
  friend class ReadAheadHelper;
  enum class State { kIdle, kQueued, kReading, kReady, kFailed };

  // Written by the owning thread while no request is outstanding.
  std::uint64_t archive_ = 0;  // 0: holds nothing (identities start at 1)
  int fd_ = -1;
  std::uint64_t at_ = 0;
  std::uint64_t length_ = 0;
  std::vector<std::uint8_t> bytes_;
  State state_ = State::kIdle;  // guarded by the helper's lock
};

// Called by an archive as it closes: its queued read-aheads are withdrawn and a running
// one is waited for, so that no read-ahead uses the archive's handle after it is closed.
void forget_read_ahead(std::uint64_t archive);

}  // namespace tnrx::fs
