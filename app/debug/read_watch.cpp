/*
 * Records which instructions touch one guest word by guarding its page and catching the faults.
 * Setup or arming stores the configuration and installs the handlers; the host address in watched
 * is published before the page is guarded. A touch then runs read_watch_fault, which records it,
 * opens the page and requests a single step, and read_watch_step closes the page after that one
 * instruction. The handlers share only atomics and the hit tables with the other functions, which
 * serialize among themselves with the mutex. The report copies the tables and resolves names
 * outside the handlers.
 */
#include "app/debug/read_watch.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/fault_dispatch.h"
#include "platform/single_step.h"
#include "platform/stack_walk.h"
#include "platform/symbol_lookup.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"
#include "runtime/hle/module_state.h"
#include "runtime/memory/guest_memory.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

using tnrx::platform::FaultAction;
using tnrx::platform::FaultInfo;
using tnrx::platform::Protection;

// A fixed table of counted three-word keys, filled from signal handlers: a slot is
// claimed with one compare-and-swap and its key published before it is looked up. Two
// threads adding one new key at once may take two slots; the report adds them up.
template <size_t N>
class HitTable {
public:
    // Probes linearly from the hashed slot, wrapping from N - 1 to 0. Slots are never freed, so
    // reaching an empty one means the key was not found and can be placed there.
    void add(uintptr_t a, uintptr_t b, uintptr_t c) {
        size_t i = (a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full ^ c) % N;
        for (size_t probe = 0; probe < N; ++probe, i = (i + 1) % N) {
            Slot& s = slots_[i];
            int st = s.state.load(std::memory_order_acquire);
            if (st == kEmpty) {
                if (!s.state.compare_exchange_strong(st, kWriting, std::memory_order_acq_rel)) {
                    // The failed exchange has loaded the current state into st. A slot still being
                    // written has no readable key, so the probe moves on; a ready one is compared
                    // below.
                    if (st != kReady) continue;
                } else {
                    s.key = {a, b, c};
                    s.count.store(1, std::memory_order_relaxed);
                    // The release store pairs with the acquire loads in add and snapshot: whoever
                    // sees kReady also sees the complete key and the first count.
                    s.state.store(kReady, std::memory_order_release);
                    return;
                }
            }
            if (st == kReady && s.key == std::array<uintptr_t, 3>{a, b, c}) {
                s.count.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }

    // May run while handlers are adding: slots still being written are left out, and the counts of
    // duplicate slots are summed under their common key.
    std::map<std::array<uintptr_t, 3>, uint64_t> snapshot() const {
        std::map<std::array<uintptr_t, 3>, uint64_t> out;
        for (const Slot& s : slots_) {
            if (s.state.load(std::memory_order_acquire) == kReady)
                out[s.key] += s.count.load(std::memory_order_relaxed);
        }
        return out;
    }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    // A slot only moves forward through these states, so its key never changes once it is ready.
    enum : int { kEmpty, kWriting, kReady };
    struct Slot {
        std::atomic<int> state{kEmpty};
        std::array<uintptr_t, 3> key{};
        std::atomic<uint64_t> count{0};
    };
    Slot slots_[N];
    std::atomic<uint64_t> dropped_{0};
};

// The steady clock does not follow changes of the system time, so these cannot shift the
// per-second table.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ReadWatch {
    // Null means that no watch is configured; rearm_read_watch and print_read_watch then do
    // nothing.
    std::atomic<uint8_t*> base{nullptr};
    std::atomic<bool> writes_only{false};
    uint32_t pointer_address = 0;
    // A guest address while pointer_address is 0, otherwise the offset added to the pointer read
    // from there.
    uint32_t address_or_offset = 0;
    // Host address of the watched word, 0 until the watch is armed. Atomic because the handlers
    // read it without the mutex.
    std::atomic<uintptr_t> watched{0};
    std::atomic<int64_t> start_ns{now_ns()};
    bool armed_once = false;  // arm_read_watch ran: the per-second table counts from then
    std::mutex mutex;         // the arming functions and the report; never taken by the handlers
    HitTable<4096> hits;      // (instruction, caller, caller's caller)
    HitTable<16384> writes;   // (second, writer, caller)
};

// Never destroyed: guest threads may still touch the page while the process ends.
constinit ModuleState<ReadWatch> read_watch_state;

ReadWatch& watch() { return read_watch_state.get(); }

// The handlers belong to the process: installed once, they outlive a renewed watch.
bool handlers_installed = false;

// Tells read_watch_step that a trap belongs to this watch; per thread, because the trap arrives on
// the thread that faulted. The initial-exec model avoids a dynamic TLS lookup, which could
// allocate inside a signal handler.
thread_local bool t_pending_rearm [[gnu::tls_model("initial-exec")]] = false;

constexpr uintptr_t kPageMask = ~uintptr_t{4095};

// Sets the watched page's protection through the guest reservation, so that its page
// table and the write tracker stay right. False when the page is not guest memory or
// not committed. Async-signal-safe.
bool protect_watched_page(uintptr_t watched, Protection protection) {
    GuestMemory* m = guest_memory();
    if (!m || !watched) return false;
    tnrx::platform::AddressSpace& space = m->space();
    const auto page = watched & kPageMask;
    const auto b = reinterpret_cast<uintptr_t>(space.base());
    // Testing page < b first keeps the unsigned subtraction from wrapping.
    if (page < b || page - b >= space.size()) return false;
    if (!space.protect(page - b, 4096, protection)) return false;
    if (auto* t = m->tracker()) t->protection_changed(page - b, 4096);
    return true;
}

FaultAction read_watch_fault(const FaultInfo& f) {
    ReadWatch* record = read_watch_state.find();
    if (!record) return FaultAction::Continue;
    ReadWatch& w = *record;
    const uintptr_t watched = w.watched.load(std::memory_order_acquire);
    if (f.signo != SIGSEGV || !watched) return FaultAction::Continue;
    const auto a = reinterpret_cast<uintptr_t>(f.address);
    // The guard covers the whole page, so accesses to neighbouring data fault too. They must also
    // be stepped over, though they are not recorded.
    if ((a & kPageMask) != (watched & kPageMask)) return FaultAction::Continue;
    GuestMemory* m = guest_memory();
    if (!m) return FaultAction::Continue;
    // Our guard, or a guard another thread lifted a moment ago; any other state of the
    // page (not committed, read-only, a memory watch) is someone else's fault.
    const auto state =
        m->space().protection_of((watched & kPageMask) - reinterpret_cast<uintptr_t>(m->space().base()));
    if (state != Protection::Guard && state != Protection::ReadWrite) return FaultAction::Continue;

    const bool writes_only = w.writes_only.load(std::memory_order_relaxed);
    // Allows for an access of up to eight bytes that starts before the word: with the word at
    // 0x1010, start addresses 0x1009 to 0x1013 count.
    if (a < watched + 4 && a + 8 > watched && (!writes_only || f.is_write)) {
        uintptr_t frames[3] = {};
        const int n = tnrx::platform::walk_interrupted_stack(f.ucontext, frames, 3);
        // frames[0] is the interrupted instruction itself, already known as f.pc. A caller the
        // walk did not reach stays 0 and is reported as "-".
        const uintptr_t caller = n > 1 ? frames[1] : 0;
        const uintptr_t caller2 = n > 2 && caller ? frames[2] : 0;
        w.hits.add(f.pc, caller, caller2);
        if (writes_only) {
            const int64_t s = (now_ns() - w.start_ns.load(std::memory_order_relaxed)) / 1000000000;
            // Whole seconds: 2.7 s after the start falls into second 2. Clamping keeps a negative
            // value from becoming a huge unsigned one.
            w.writes.add(static_cast<uint32_t>(s < 0 ? 0 : s), f.pc, caller);
        }
    }
    // The instruction runs with the page open; its single-step trap guards it again.
    protect_watched_page(watched, Protection::ReadWrite);
    tnrx::platform::request_single_step(f.ucontext);
    t_pending_rearm = true;
    return FaultAction::Resume;
}

bool read_watch_step(void* ucontext) {
    // A step trap this thread did not request through the watch is left to others.
    if (!t_pending_rearm) return false;
    t_pending_rearm = false;
    tnrx::platform::end_single_step(ucontext);
    // The address is loaded afresh, so if the watch moved during the step, the guard goes to the
    // new page.
    if (ReadWatch* w = read_watch_state.find())
        protect_watched_page(w->watched.load(std::memory_order_acquire), Protection::Guard);
    return true;
}

// Under the watch's mutex.
void install_handlers() {
    if (handlers_installed) return;
    tnrx::platform::prime_stack_walk();
    // The step handler goes in before the fault handler, because the first handled fault already
    // depends on it to close the page.
    tnrx::platform::set_single_step_handler(read_watch_step);
    tnrx::platform::add_fault_handler(read_watch_fault, true);
    handlers_installed = true;
}

// "0x" and other text as strtoul reads base 16: no digits give 0.
uint32_t hex(const char* text) { return tnrx::env::read_u32(text, 16); }

// Guest words are big-endian: bytes 12 34 56 78 give 0x12345678 on any host.
uint32_t load_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

std::string watch_name(uintptr_t address) {
    if (address == 0) return "-";
    const tnrx::platform::CodeSymbol s = tnrx::platform::lookup_code_symbol(address);
    char text[320];
    if (s.has_symbol) {
        // With the symbol cut to 255 characters, the longest text is 255 + 3 + 16 digits and a
        // terminator, 275 bytes, so the offset is never cut off.
        std::snprintf(text, sizeof(text), "%.255s+0x%llx", s.symbol.c_str(),
                      static_cast<unsigned long long>(address - s.symbol_address));
    } else {
        std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(address));
    }
    return text;
}

}  // namespace

void setup_read_watch(uint8_t* guest_memory_base) {
    ReadWatch& w = watch();
    w.writes_only = tnrx::env::on(tnrx::env::Var::watch_writes);
    const char* text = tnrx::env::value(tnrx::env::Var::watch_read);
    if (!text) return;
    std::lock_guard<std::mutex> lock(w.mutex);
    w.base = guest_memory_base;
    // For example, "@10001000+1C" watches the word 0x1C bytes past the address stored at guest
    // 0x10001000. Nothing is guarded yet, as the pointer may still be null.
    if (text[0] == '@') {
        w.pointer_address = hex(text + 1);
        const char* plus = std::strchr(text, '+');
        w.address_or_offset = plus ? hex(plus + 1) : 0;
    } else {
        w.address_or_offset = hex(text);
    }
    install_handlers();
    std::printf("read watch: %s\n", text);
}

void arm_read_watch(uint8_t* guest_memory_base, uint32_t address, bool writes_only) {
    ReadWatch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.armed_once) {
        w.armed_once = true;
        install_handlers();
        w.start_ns = now_ns();
    }
    w.base = guest_memory_base;
    // Stored before the early return below, so arming the same address again can still change the
    // mode.
    w.writes_only = writes_only;
    const auto target = reinterpret_cast<uintptr_t>(guest_memory_base) + address;
    const uintptr_t old = w.watched.load();
    if (old == target) return;
    // A page shared by the old and new words keeps its guard; otherwise the old page is opened, as
    // nothing would watch it any more.
    if (old && (old & kPageMask) != (target & kPageMask)) protect_watched_page(old, Protection::ReadWrite);
    w.pointer_address = 0;
    w.address_or_offset = address;
    // Must come before the guard: a fault on the new page with the old address still published
    // would be passed on as not ours.
    w.watched.store(target, std::memory_order_release);
    std::printf("read watch: guest %08X (%s)\n", address, writes_only ? "writes" : "reads and writes");
    protect_watched_page(target, Protection::Guard);
}

std::function<void(uint32_t)> play_watch_callback(uint8_t* guest_memory_base) {
    // Returns a lambda that does nothing, not an empty std::function, so the result can be called
    // without a check.
    if (!tnrx::env::on(tnrx::env::Var::play_watch)) return [](uint32_t) {};
    return [guest_memory_base](uint32_t address) { arm_read_watch(guest_memory_base, address, true); };
}

void rearm_read_watch() {
    ReadWatch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    uint8_t* base = w.base.load();
    if (!base) return;
    uintptr_t watched = w.watched.load();
    // The pointer is followed only until the watch is armed; later changes of the pointer do not
    // move the watch.
    if (!watched) {
        uint32_t address = w.address_or_offset;
        if (w.pointer_address) {
            GuestMemory* m = guest_memory();
            // An uncommitted pointer word reads as 0: wait for it like for a null pointer.
            if (!m || !m->is_guest_committed(w.pointer_address) ||
                !m->is_guest_committed(w.pointer_address + 3))
                return;
            const uint32_t pointer = load_be32(base + w.pointer_address);
            if (pointer == 0) return;
            // With a pointer of 0x10002000 and an offset of 0x1C this gives 0x1000201C; the sum
            // wraps at 32 bits.
            address += pointer;
        }
        watched = reinterpret_cast<uintptr_t>(base) + address;
        w.watched.store(watched, std::memory_order_release);
        std::printf("read watch: guest %08X armed\n", address);
    }
    // Runs on each call, also for an armed watch, so a guard that failed because the page was not
    // committed is tried again.
    protect_watched_page(watched, Protection::Guard);
}

void renew_read_watch() {
    if (ReadWatch* w = read_watch_state.find()) {
        std::lock_guard<std::mutex> lock(w->mutex);
        // The guard has to go while the address is still known. The lock's scope ends before
        // renew, since the mutex belongs to the record being renewed.
        protect_watched_page(w->watched.load(), Protection::ReadWrite);
    }
    read_watch_state.renew();
}

void print_read_watch() {
    ReadWatch& w = watch();
    if (!w.base.load()) return;
    std::lock_guard<std::mutex> lock(w.mutex);
    const auto hits = w.hits.snapshot();
    std::printf("read watch: %zu distinct readers\n", hits.size());
    // The map orders the lines by instruction address, not by count; the table of writes below is
    // in time order, as its key starts with the second.
    for (const auto& [key, count] : hits) {
        std::printf("  %8llu  %s  <- %s  <- %s\n", static_cast<unsigned long long>(count),
                    watch_name(key[0]).c_str(), watch_name(key[1]).c_str(), watch_name(key[2]).c_str());
    }
    const auto writes = w.writes.snapshot();
    if (!writes.empty()) {
        std::printf("read watch: writes per second (s, count, writer <- caller)\n");
        for (const auto& [key, count] : writes) {
            std::printf("  t %4u %6llu  %s  <- %s\n", static_cast<unsigned>(key[0]),
                        static_cast<unsigned long long>(count), watch_name(key[1]).c_str(),
                        watch_name(key[2]).c_str());
        }
    }
    // A sum over both tables: a single write that finds both full counts twice.
    const uint64_t dropped = w.hits.dropped() + w.writes.dropped();
    if (dropped) {
        std::printf("read watch: %llu accesses not recorded (tables full)\n",
                    static_cast<unsigned long long>(dropped));
    }
    std::fflush(stdout);
}

}  // namespace tnrx::app
