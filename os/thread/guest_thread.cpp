/*
 * Runs each created guest thread on a host thread and keeps the process-wide tables behind the
 * thread calls and the thread dump. A record enters through insert_guest_thread,
 * start_guest_thread shares it with the new host thread, and guest_thread_main calls the guest
 * entry and publishes the exit value for a join. Guest code is left early by exceptions:
 * ThreadExit ends one thread or one guest call, GuestExit the process. Wait records sit in a map
 * of their own, keyed by guest thread address, which the dump reads.
 */
#include "os/thread/guest_thread.h"

#include <atomic>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "os/thread/guest_exit.h"
#include "platform/fault_dispatch.h"
#include "platform/thread_name.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory_base.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {

thread_local uint32_t current_guest_thread = 0;
// A plain pointer is enough, as guest_thread_main holds a shared reference for as long as this is
// set.
thread_local GuestThread* current_guest_record = nullptr;

namespace {

// Unwinds a created guest thread's code up to guest_thread_main (OSExitThread).
struct ThreadExit {
    uint32_t value;
};

// Both maps are process-wide, never renewed and never destroyed: they list the guest
// threads of the process itself, whichever test started them, and those threads may
// still run while the process exits.
struct ThreadMap {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<GuestThread>> records;
};
ThreadMap& guest_threads() {
    static ThreadMap* m = new ThreadMap;
    return *m;
}

struct WaitMap {
    std::mutex mutex;
    std::map<uint32_t, GuestWait> waits;
};
WaitMap& guest_waits() {
    static WaitMap* m = new WaitMap;
    return *m;
}

[[noreturn]] void end_process_on_guest_exit(uint32_t thread, int32_t code) {
    std::fprintf(stderr, "guest thread %08X called exit(%d)\n", thread, code);
    end_process(code);
}

}  // namespace

[[noreturn]] void exit_guest_thread(uint32_t value) { throw ThreadExit{value}; }

void run_guest_code(void (*body)(void*), void* arg) {
    try {
        body(arg);
    } catch (const ThreadExit& e) {
        std::fprintf(stderr,
                     "[thread] OSExitThread(%u) outside a created guest thread: the guest "
                     "call ends there\n",
                     e.value);
    } catch (const GuestExit& e) {
        end_process_on_guest_exit(current_guest_thread_address(), e.code);
    }
}

uint32_t current_guest_thread_address() {
    return current_guest_thread != 0 ? current_guest_thread : hle_state()->main_thread;
}

void insert_guest_thread(std::shared_ptr<GuestThread> rec) {
    ThreadMap& m = guest_threads();
    // Declared outside the locked scope so that a replaced record is destroyed only after the map
    // mutex is released.
    std::shared_ptr<GuestThread> old;
    {
        std::lock_guard lk(m.mutex);
        auto& slot = m.records[rec->thread];
        old = std::move(slot);
        slot = std::move(rec);
    }
    // The old record dies here unless its host thread still runs and holds it.
}

std::shared_ptr<GuestThread> find_guest_thread(uint32_t thread) {
    ThreadMap& m = guest_threads();
    std::lock_guard lk(m.mutex);
    auto it = m.records.find(thread);
    return it == m.records.end() ? nullptr : it->second;
}

std::string guest_thread_system_name(uint32_t thread) {
    // "guest " and eight hex digits make 14 characters, which fit the 15 a system name may have.
    char name[16];
    std::snprintf(name, sizeof name, "guest %08X", thread);
    return name;
}

bool start_guest_thread(const std::shared_ptr<GuestThread>& rec) {
    // The lambda copies the shared pointer, so the record lives on while the thread runs, even if
    // the map gets another one for the same address.
    return rec->host.start([rec] { guest_thread_main(rec); });
}

void guest_thread_main(std::shared_ptr<GuestThread> rec) {
    current_guest_thread = rec->thread;
    current_guest_record = rec.get();
    char name[65];
    std::snprintf(name, sizeof name, "guest OSThread %08X entry %08X prio %d", rec->thread, rec->entry,
                  rec->priority);
    set_thread_name(name, guest_thread_system_name(rec->thread));
    tnrx::platform::install_fault_stack();  // faults from a full host stack still get reported

    GuestContext ctx{};
    // Rounds the top down to 16 bytes and leaves 32 bytes above the stack pointer: 0x1000100C
    // becomes 0x10001000, then 0x10000FE0.
    ctx.r[1] = (rec->stack_top & ~0xFu) - 32;
    ctx.r[3] = rec->argc;
    ctx.r[4] = rec->argv;
    // Set on both paths that go on past the try block, the entry's return and ThreadExit; the
    // other handlers end the process.
    uint32_t value;
    try {
        call_guest(&ctx, guest_memory_base, rec->entry);
        // An entry that simply returns ends like a call of OSExitThread, with r3 as the value.
        value = ctx.r[3];
    } catch (const ThreadExit& e) {
        value = e.value;
    } catch (const GuestExit& e) {
        end_process_on_guest_exit(rec->thread, e.code);
    } catch (const std::exception& e) {
        // A fatal resource failure (the HLE object area exhausted) ends the run with a
        // message instead of escaping the thread into std::terminate.
        std::fprintf(stderr, "guest thread %08X stopped: %s\n", rec->thread, e.what());
        end_process(2);
    }
    {
        // Both fields change under one lock, so a join that sees finished also sees the exit
        // value.
        std::lock_guard lk(rec->mutex);
        rec->finished = true;
        rec->exit_value = value;
    }
    rec->finished_signal.notify_all();
    // Cleared while the rec parameter still holds the record, so the pointer does not outlast it.
    current_guest_record = nullptr;
    current_guest_thread = 0;
}

void begin_guest_wait(const char* call, uint32_t object, uint32_t lr) {
    const uint32_t key = current_guest_thread_address();
    WaitMap& w = guest_waits();
    std::lock_guard lk(w.mutex);
    const uint64_t frame = hle_state()->frame_count.load(std::memory_order_relaxed);
    w.waits[key] = GuestWait{call, object, lr, frame};
}

void end_guest_wait() {
    const uint32_t key = current_guest_thread_address();
    WaitMap& w = guest_waits();
    std::lock_guard lk(w.mutex);
    w.waits.erase(key);
}

void note_import_call(const char* name) {
    if (GuestThread* rec = current_guest_record) {
        // Only the pointer is stored, so the name must stay valid for as long as a dump may print
        // it. The dump reads both atomics from another thread; relaxed order will do, since no
        // other data depends on them.
        rec->last_import.store(name, std::memory_order_relaxed);
        rec->import_count.fetch_add(1, std::memory_order_relaxed);
    }
}

namespace {

void append(std::string& line, const char* fmt, auto... args) {
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
#pragma GCC diagnostic pop
    // snprintf returns the length the full text would have: for 600 the 511 characters that fit
    // are appended, and a negative result adds nothing.
    if (n > 0) line.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

void append_wait(std::string& line, const std::map<uint32_t, GuestWait>& waits, uint32_t thread) {
    auto it = waits.find(thread);
    if (it == waits.end()) return;
    const GuestWait& w = it->second;
    append(line, " waiting in %s(%08X) from %08X since frame %llu", w.call, w.object, w.caller_lr,
           static_cast<unsigned long long>(w.frame));
}

}  // namespace

void dump_guest_threads() {
    WaitMap& w = guest_waits();
    ThreadMap& m = guest_threads();
    // Both maps stay locked until the last line is printed, so threads that begin or end a wait,
    // or look up a record, block meanwhile.
    std::lock_guard wait_lock(w.mutex);
    std::lock_guard map_lock(m.mutex);
    std::printf("guest threads (%zu + main):\n", m.records.size());

    const uint32_t main_thread = hle_state()->main_thread;
    std::string line;
    // The main thread has no record in the map, so its line is built from fixed values.
    append(line, "  %08X entry %08X prio %2d %-9s", main_thread, 0u, 16, "main");
    append_wait(line, w.waits, main_thread);
    line += '\n';
    std::fputs(line.c_str(), stdout);

    for (const auto& [address, rec] : m.records) {
        const char* state;
        {
            // Third lock in the order, after both maps. Code that holds a record's mutex must
            // therefore not call anything that takes a map mutex, such as begin_guest_wait or
            // find_guest_thread.
            std::lock_guard lk(rec->mutex);
            // finished is tested first because started stays true after the thread has ended.
            state = rec->finished ? "finished" : rec->started ? "running" : "suspended";
        }
        const char* last = rec->last_import.load(std::memory_order_relaxed);
        line.clear();
        append(line, "  %08X entry %08X prio %2d %-9s", address, rec->entry, rec->priority, state);
        append(line, " created f%u, %llu imports, last %s", rec->created_frame,
               static_cast<unsigned long long>(rec->import_count.load(std::memory_order_relaxed)),
               last ? last : "-");
        append_wait(line, w.waits, address);
        line += '\n';
        std::fputs(line.c_str(), stdout);
    }
}

}  // namespace tnrx::os
