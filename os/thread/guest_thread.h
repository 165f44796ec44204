// Host records of guest OSThreads, the calling thread's guest identity, wait records for
// diagnostics, per-thread import counts and the thread dump. All functions are
// thread-safe; lock order: wait mutex, then thread-map mutex (only the dump takes both).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "os/thread/guest_thread_host.h"

namespace tnrx::os {

// One guest OSThread. The fixed fields never change after creation and are read without
// a lock; mutex guards suspend_count, started, finished, exit_value and host.
struct GuestThread {
    uint32_t thread = 0;  // guest address of the OSThread block (the key)
    uint32_t entry = 0;
    uint32_t argc = 0;
    uint32_t argv = 0;
    uint32_t stack_top = 0;
    int32_t priority = 0;  // kept for naming and the dump only
    uint32_t created_frame = 0;
    std::atomic<const char*> last_import{nullptr};  // while tracing; null when none
    std::atomic<uint64_t> import_count{0};
    HostThread host;  // detached on destruction when never joined
    std::mutex mutex;
    std::condition_variable finished_signal;
    int32_t suspend_count = 1;
    bool started = false;
    bool finished = false;
    uint32_t exit_value = 0;
};

// What a guest thread is blocked in, for diagnostics.
struct GuestWait {
    const char* call = nullptr;  // string literal, for example "OSJoinThread"
    uint32_t object = 0;         // guest address of the object waited on
    uint32_t caller_lr = 0;      // guest return address of the blocking call
    uint64_t frame = 0;          // frame count when the wait began
};

// The guest OSThread this host thread runs and its record; 0 / null on host threads that
// run no created guest thread (guest main, alarm, audio, host main).
extern thread_local uint32_t current_guest_thread;
extern thread_local GuestThread* current_guest_record;

// current_guest_thread, or the main thread's OSThread address from HleOsState when 0.
uint32_t current_guest_thread_address();

// Inserts rec under rec->thread, replacing an earlier record (which its running host
// thread keeps alive until it ends).
void insert_guest_thread(std::shared_ptr<GuestThread> rec);
// The record of a guest OSThread address, or null.
std::shared_ptr<GuestThread> find_guest_thread(uint32_t thread);
// Starts rec's host thread running guest_thread_main; caller holds rec->mutex and has
// set started. False when the host refused to create the thread.
bool start_guest_thread(const std::shared_ptr<GuestThread>& rec);
// The system (15-character) name of the host thread that runs guest thread `thread`: one
// that tells the threads apart, where the full name's start is the same for all.
std::string guest_thread_system_name(uint32_t thread);

// Body of each started host thread: runs the guest entry, records the exit value, ends
// the process on GuestExit.
void guest_thread_main(std::shared_ptr<GuestThread> rec);

// Wait records: call is a string literal naming the guest function, object the guest
// address waited on, lr the caller's return address. At most one record per thread.
void begin_guest_wait(const char* call, uint32_t object, uint32_t lr);
void end_guest_wait();

// Scope guard: begin_guest_wait now, end_guest_wait on every exit from the scope.
class GuestWaitScope {
public:
    GuestWaitScope(const char* call, uint32_t object, uint32_t lr) { begin_guest_wait(call, object, lr); }
    ~GuestWaitScope() { end_guest_wait(); }
    GuestWaitScope(const GuestWaitScope&) = delete;
    GuestWaitScope& operator=(const GuestWaitScope&) = delete;
};

// Called by the import trace hook for every import call: no lock, no allocation.
void note_import_call(const char* name);

// Prints every thread with its state and wait to stdout.
void dump_guest_threads();

}  // namespace tnrx::os
