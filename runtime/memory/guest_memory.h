// The 4 GB guest address space (one instance per process): commit and query, the HLE
// object area, the write watch (generation per guest page), the memory watch and a byte
// pattern search. Guest address a is host address base + a; nothing checks bounds.
// Thread-safe unless noted; destroy only when no guest code or HLE handler can run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/memory/guest_memory_base.h"

namespace tnrx::platform {
class AddressSpace;
class WriteTracker;
}  // namespace tnrx::platform

namespace tnrx {

// A guest range [address, address + size). The write watch expects whole pages.
struct GuestRange {
    uint32_t address;
    uint32_t size;
};

// A protected, page-aligned guest range [start, end) and its owner's tag.
struct MemoryWatch {
    uint32_t start;
    uint32_t end;
    uint32_t tag;
};

class GuestMemory {
public:
    static constexpr uint64_t kSize = 1ull << 32;
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kPageCount = 1u << 20;
    static constexpr uint32_t kHleAreaStart = 0x70000000;
    static constexpr uint32_t kHleAreaEnd = 0x71000000;

    // Reserves the space, publishes guest_memory_base and guest_memory(); throws
    // std::runtime_error("cannot reserve 4 GB of address space for guest memory").
    GuestMemory();
    // Stops the write watch, releases the space, clears guest_memory_base if it is ours.
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // Commits every page overlapping [address, address + size) read/write; false on failure.
    bool commit_guest_range(uint32_t address, uint32_t size);
    // Maps the committed read/write pages overlapping [address, address + size) before
    // their first write, contents unchanged (a host write then takes no page fault). A
    // hint: false when the system cannot. Any thread.
    bool populate_guest_range(uint32_t address, uint32_t size);
    // True when the page holding address is committed, whatever its protection.
    bool is_guest_committed(uint32_t address) const;

    // Bump allocation in [0x70000000, 0x71000000); alignment is a power of two. Throws
    // std::runtime_error("HLE guest object area exhausted") and leaves the cursor as it was.
    // Any thread; the memory handed out is not cleared.
    uint32_t alloc_hle_object(uint32_t size, uint32_t alignment);

    // Replaces the tracked ranges; the first call starts the write-watch thread (a failure
    // to create it throws std::system_error). Called from one thread at a time.
    void track_guest_writes(std::vector<GuestRange> ranges);
    // True when a page overlapping [address, address + size) (clipped at 4 GB) carries a
    // generation above kept. Read `generation` (acquire) before calling.
    bool pages_changed_since(uint32_t address, uint32_t size, uint32_t kept) const;

    // Call before the kernel writes into guest memory (a pread into a guest buffer): with
    // the protect-based fallback tracker the pages are made writable and reported as
    // written; with the other trackers (the kernel's writes are seen) it does nothing.
    void prepare_host_write(uint32_t address, uint32_t size);

    // Makes the whole pages inside the range no-access until the first access, which is
    // reported once on stderr and then resumed. Silently refuses empty page ranges,
    // overlaps with an existing watch and protection failures.
    void watch_guest_range(uint32_t address, uint32_t size, uint32_t tag);

    // Guest addresses (ascending, at most max_hits) of every match, overlapping ones too,
    // inside committed accessible regions of [start, end); a match never spans regions.
    std::vector<uint32_t> search_guest_memory(const uint8_t* pattern, size_t length, uint32_t start,
                                              uint32_t end, size_t max_hits) const;

    // The platform reservation (fault handler and tests use it).
    tnrx::platform::AddressSpace& space() const { return *space_; }
    // The write tracker, or null before the first track_guest_writes.
    tnrx::platform::WriteTracker* tracker() const { return tracker_.load(std::memory_order_acquire); }

    uint8_t* base = nullptr;
    // Next free guest address of the HLE object area; advanced by compare-and-swap.
    std::atomic<uint32_t> object_cursor{kHleAreaStart};
    // One generation per guest page (guest address >> 12); relaxed stamps. 4 MiB of
    // zeroed memory from calloc: the host maps its pages on first touch, so only the
    // pages of tracked ranges ever cost a page fault.
    struct FreeGenerations {
        void operator()(std::atomic<uint32_t>* p) const { std::free(p); }
    };
    std::unique_ptr<std::atomic<uint32_t>[], FreeGenerations> page_generations;
    // Raised (release) after each pass's stamps; readers load it with acquire.
    std::atomic<uint32_t> generation{0};
    std::mutex ranges_mutex;
    std::vector<GuestRange> tracked_ranges;  // guarded by ranges_mutex
    // Raised under ranges_mutex each time tracked_ranges is replaced; the watch thread
    // copies the list only when it differs from the version it copied last.
    std::atomic<uint64_t> ranges_version{0};
    // Wakes the watch thread that waits, without passes, while the list is empty.
    std::condition_variable ranges_changed;
    std::thread watch_thread;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> watch_passes{0};
    std::atomic<uint64_t> dirty_pages{0};

private:
    void write_watch_thread();

    std::unique_ptr<tnrx::platform::AddressSpace> space_;
    std::unique_ptr<tnrx::platform::WriteTracker> tracker_owner_;
    std::atomic<tnrx::platform::WriteTracker*> tracker_{nullptr};
};

// The instance, or null before construction (and after destruction).
GuestMemory* guest_memory();

// guest_memory()->alloc_hle_object(size, alignment), for handlers without an instance;
// throws std::runtime_error when no guest memory exists or the area is exhausted.
uint32_t alloc_hle_object(uint32_t size, uint32_t alignment);

// Installs the guest fault handler in front of the process's fault handlers (never
// removed) and an alternate signal stack on the calling thread. Idempotent. Install it
// before the first track_guest_writes: the fallback write tracker's handler must come
// in front of it, or that tracker's write faults would be reported as guest faults.
void install_guest_fault_handler();

}  // namespace tnrx
