// The write watch: a background pass every 500 us turns the system's written-page
// reports into a generation per guest page. Stamps are written (relaxed) before the
// generation is raised (release), so a reader that loads the generation with acquire
// and later finds no newer stamp has seen every write made before its load.
#include <chrono>

#include "platform/thread_name.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"
#include "runtime/memory/guest_memory.h"

void GuestMemory::track_guest_writes(std::vector<GuestRange> ranges) {
    {
        std::lock_guard<std::mutex> lock(ranges_mutex);
        tracked_ranges = std::move(ranges);
        ranges_version.fetch_add(1, std::memory_order_release);
    }
    if (watch_thread.joinable()) return;
    if (!tracker_owner_) {
        tracker_owner_ = tnrx::platform::create_write_tracker(*space_);
        tracker_.store(tracker_owner_.get(), std::memory_order_release);
    }
    watch_thread = std::thread(&GuestMemory::write_watch_thread, this);
}

void GuestMemory::write_watch_thread() {
    set_thread_name("guest memory write watch");
    std::vector<GuestRange> ranges;
    std::vector<uint32_t> pages;
    tnrx::platform::WriteTracker* tracker = tracker_.load(std::memory_order_acquire);
    uint64_t seen = ~uint64_t{0};
    while (!stop.load()) {
        if (ranges_version.load(std::memory_order_acquire) != seen) {
            std::lock_guard<std::mutex> lock(ranges_mutex);
            ranges.assign(tracked_ranges.begin(), tracked_ranges.end());
            seen = ranges_version.load(std::memory_order_relaxed);
        }
        const uint32_t g = generation.load(std::memory_order_relaxed) + 1;
        uint64_t tally = 0;
        for (const GuestRange& r : ranges) {
            pages.clear();
            // Without a tracker no range can be read: every range is skipped. A failed
            // query still stamps what it reported, since those pages were re-armed.
            if (tracker) tracker->collect(r.address, r.size, pages);
            for (uint32_t p : pages) page_generations[p].store(g, std::memory_order_relaxed);
            tally += pages.size();
        }
        generation.store(g, std::memory_order_release);
        dirty_pages.fetch_add(tally);
        watch_passes.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool GuestMemory::pages_changed_since(uint32_t address, uint32_t size, uint32_t kept) const {
    if (size == 0) return false;
    uint64_t end = uint64_t(address) + size;
    if (end > kSize) end = kSize;
    const uint64_t last = (end + kPageSize - 1) / kPageSize;
    for (uint64_t p = address / kPageSize; p < last; ++p)
        if (page_generations[p].load(std::memory_order_relaxed) > kept) return true;
    return false;
}
