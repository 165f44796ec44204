// Samples the call stack of another thread of this process: SIGPROF is sent to the
// thread, whose handler walks its own stack into one shared slot. The handler takes no
// lock, allocates nothing and calls no stdio, so a sample that lands inside the
// allocator or under a lock cannot deadlock the run. One sampler at a time uses the slot
// (calls are serialised); a thread that ended or blocks the signal is skipped. Frame tables
// that JIT compilers register (__register_frame) are registered between samples and
// sorted at once, so that no walk sorts one (with malloc) inside a handler.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace tnrx::platform {

constexpr int kMaxSampleFrames = 48;

struct StackSample {
    int count = 0;  // frames[0] innermost
    uintptr_t frames[kMaxSampleFrames] = {};
};

// Installs the SIGPROF handler (once per process) and primes the unwinder. False when
// the handler cannot be installed.
bool install_thread_sampling();

// Samples thread tid of this process. False when the thread is gone or did not answer
// within timeout_ms (its sample is then dropped, also if it answers later).
bool sample_thread(pid_t tid, StackSample& out, int timeout_ms = 20);

// True when thread tid of this process blocks SIGPROF (its SigBlk in /proc), so that a
// sample could only time out; false when the thread is gone or its status unreadable.
bool thread_blocks_sampling(pid_t tid);

// The kernel ids of this process's threads (from /proc/self/task).
std::vector<pid_t> list_process_threads();

}  // namespace tnrx::platform
