/*
 * Keeps the process-wide list of watched ranges and adds to it. An entry is listed while its pages
 * are no-access; the fault handler lifts the protection and erases the entry under the same mutex.
 */
#include "runtime/memory/memory_watch.h"

#include "platform/vmem.h"
#include "platform/write_tracker.h"

namespace tnrx {

std::mutex& memory_watch_mutex() {
    static std::mutex m;
    return m;
}

std::vector<MemoryWatch>& memory_watch_list() {
    static std::vector<MemoryWatch> list;
    return list;
}

void GuestMemory::watch_guest_range(uint32_t address, uint32_t size, uint32_t tag) {
    // Start rounds up and end rounds down, so bytes sharing a page with unwatched data stay
    // accessible: 0x1800 with size 0x2000 watches [0x2000, 0x3000).
    const uint32_t start = (address + 4095u) & ~4095u;
    const uint32_t end = (address + size) & ~4095u;
    if (end <= start) return;
    std::lock_guard<std::mutex> lock(memory_watch_mutex());
    auto& list = memory_watch_list();
    for (const MemoryWatch& w : list)
        if (w.start < end && start < w.end) return;
    // Grow first, so that a failed allocation cannot leave a range protected but unlisted.
    list.reserve(list.size() + 1);
    if (!space_->protect(start, end - start, tnrx::platform::Protection::NoAccess)) return;
    if (auto* t = tracker()) t->protection_changed(start, end - start);
    list.push_back({start, end, tag});
}

}  // namespace tnrx
