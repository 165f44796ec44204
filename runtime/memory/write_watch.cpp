// The write watch: a background pass every 500 us turns the system's written-page
// reports into a generation per guest page. Stamps are written (relaxed) before the
// generation is raised (release), so a reader that loads the generation with acquire
// and later finds no newer stamp has seen every write made before its load. The list is
// copied only when it was replaced (the version tells), so a pass takes no lock that the
// renderer's thread could wait on. Over a list whose queries cost more than the tracker's
// quick check, a pass asks the system only when a page can have been written since the
// last; the thread waits without passes while the list is empty.
#include <chrono>

#include "platform/thread_name.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx {

namespace {

// The quick check (a few microseconds, it sums the process's threads) pays when it spares
// more than one query: a query costs about as much for one small range, more for each
// further range and for about every 2048 pages more (measured on kernel 6.18).
constexpr uint64_t kQuickCheckPages = 2048;

bool worth_a_quick_check(const std::vector<GuestRange>& ranges) {
    uint64_t pages = 0;
    for (const GuestRange& r : ranges)
        pages += (uint64_t(r.size) + GuestMemory::kPageSize - 1) / GuestMemory::kPageSize;
    return ranges.size() > 1 || pages >= kQuickCheckPages;
}

}  // namespace

void GuestMemory::track_guest_writes(std::vector<GuestRange> ranges) {
    {
        std::lock_guard<std::mutex> lock(ranges_mutex);
        tracked_ranges = std::move(ranges);
        ranges_version.fetch_add(1, std::memory_order_release);
    }
    ranges_changed.notify_all();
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
    uint64_t version_seen = 0;  // track_guest_writes raised it before starting this thread
    // A new list holds pages that were never armed (their writes take no fault), and a
    // failed query left its range's written pages unreported: either way the next pass
    // must ask the system whatever the tracker says.
    bool must_query = true;
    bool quick_check = false;
    tnrx::platform::WriteTracker* tracker = tracker_.load(std::memory_order_acquire);
    while (!stop.load()) {
        if (ranges_version.load(std::memory_order_acquire) != version_seen) {
            std::unique_lock<std::mutex> lock(ranges_mutex);
            // Nothing to watch: wait for a list (or the end) instead of passing in vain.
            ranges_changed.wait(lock, [&] { return stop.load() || !tracked_ranges.empty(); });
            if (stop.load()) break;
            ranges.assign(tracked_ranges.begin(), tracked_ranges.end());
            version_seen = ranges_version.load(std::memory_order_relaxed);
            must_query = true;
            quick_check = worth_a_quick_check(ranges);
        }
        const uint32_t g = generation.load(std::memory_order_relaxed) + 1;
        uint64_t tally = 0;
        // Asked before the queries, so that a write the queries miss is seen by the next.
        const bool written = !quick_check || (tracker && tracker->may_have_written());
        if (written || must_query) {
            must_query = false;
            for (const GuestRange& r : ranges) {
                pages.clear();
                // Without a tracker no range can be read: every range is skipped. A failed
                // query still stamps what it reported, since those pages were re-armed.
                if (tracker && !tracker->collect(r.address, r.size, pages)) must_query = true;
                for (uint32_t p : pages) page_generations[p].store(g, std::memory_order_relaxed);
                tally += pages.size();
            }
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

}  // namespace tnrx
