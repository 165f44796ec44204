// The read-ahead helper: one thread for the process, started at the first request and
// never stopped (it is left running at exit, waiting, holding no archive).
#include "fs/zarchive_readahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "fs/host_file_io.h"

namespace tnrx::fs {

class ReadAheadHelper {
 public:
  using State = ReadAheadSpan::State;


  // Null when the thread cannot be started.
  static ReadAheadHelper* get(bool start) {
    if (!start) return instance_.load(std::memory_order_acquire);
    static ReadAheadHelper* helper = [] {
      auto* h = new ReadAheadHelper;  // kept for the process's life: the thread uses it
      try {
        std::thread([h] { h->loop(); }).detach();
      } catch (const std::system_error&) {
        delete h;
        return static_cast<ReadAheadHelper*>(nullptr);
      }
      instance_.store(h, std::memory_order_release);
      return h;
    }();
    return helper;
  }

  void queue(ReadAheadSpan& span) {
    {
      std::lock_guard lock(mutex_);
      span.state_ = State::kQueued;
      queue_.push_back(&span);
    }
    wake_.notify_one();
  }

  // Withdraws a queued request and, when `wait`, waits for a running one. Returns the
  // state left: idle, ready, or reading (only without `wait`; its thread must then leave
  // the span's fields alone).
  State settle(ReadAheadSpan& span, bool wait) {
    std::unique_lock lock(mutex_);
    if (span.state_ == State::kQueued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), &span));
      span.state_ = State::kIdle;
    }
    if (wait) done_.wait(lock, [&] { return span.state_ != State::kReading; });
    if (span.state_ == State::kFailed) span.state_ = State::kIdle;
    return span.state_;
  }

  void forget(std::uint64_t archive) {
    std::unique_lock lock(mutex_);
    // Only the state is touched here: the other fields belong to the span's thread.
    std::erase_if(queue_, [&](ReadAheadSpan* s) {
      if (s->archive_ != archive) return false;
      s->state_ = State::kFailed;
      return true;
    });
    done_.wait(lock, [&] { return !running_ || running_->archive_ != archive; });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      ReadAheadSpan* span = queue_.front();
      queue_.pop_front();
      span->state_ = State::kReading;
      running_ = span;
      lock.unlock();
      const bool ok = span->read_now();
      lock.lock();
      span->state_ = ok ? State::kReady : State::kFailed;
      running_ = nullptr;
      done_.notify_all();
    }
  }

  static inline std::atomic<ReadAheadHelper*> instance_{nullptr};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<ReadAheadSpan*> queue_;
  const ReadAheadSpan* running_ = nullptr;
};

ReadAheadSpan::~ReadAheadSpan() {
  if (ReadAheadHelper* h = ReadAheadHelper::get(false)) h->settle(*this, true);
}

void ReadAheadSpan::request(std::uint64_t archive, int fd, std::uint64_t at,
                            std::uint64_t length) {
  ReadAheadHelper* h = ReadAheadHelper::get(true);
  // A span the helper is still reading is left alone: the reader never waits for it.
  if (!h || h->settle(*this, false) == State::kReading) return;
  archive_ = 0;
  try {
    if (bytes_.size() < length) bytes_.resize(length);
  } catch (const std::bad_alloc&) {
    return;
  }
  archive_ = archive;
  fd_ = fd;
  at_ = at;
  length_ = length;
  h->queue(*this);
}

const std::uint8_t* ReadAheadSpan::settle(std::uint64_t at) {
  ReadAheadHelper* h = ReadAheadHelper::get(false);
  const State state = h ? h->settle(*this, false) : State::kIdle;
  if (state == State::kReady) return bytes_.data() + (at - at_);
  // Still being read: the caller reads the bytes itself rather than wait for the helper.
  if (state != State::kReading) archive_ = 0;
  return nullptr;
}

bool ReadAheadSpan::read_now() { return pread_exact(fd_, at_, bytes_.data(), length_); }

void forget_read_ahead(std::uint64_t archive) {
  if (ReadAheadHelper* h = ReadAheadHelper::get(false)) h->forget(archive);
}

}  // namespace tnrx::fs
