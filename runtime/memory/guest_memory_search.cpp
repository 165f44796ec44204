// Byte-pattern search over the committed, accessible regions of guest memory
// (Boyer-Moore-Horspool; overlapping matches are all reported).
#include <algorithm>

#include "platform/vmem.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx {

// Walks the regions that query returns, starting at start, and scans the readable ones, so a match
// must fit wholly between the cursor and the region's end or end, whichever is lower. Positions
// are 64-bit because a region may end at 2^32.
std::vector<uint32_t> GuestMemory::search_guest_memory(const uint8_t* pattern, size_t length, uint32_t start,
                                                       uint32_t end, size_t max_hits) const {
    std::vector<uint32_t> hits;
    if (length == 0 || start >= end) return hits;
    size_t skip[256];
    for (size_t& s : skip) s = length;
    // Later positions overwrite earlier ones, so each byte keeps its last place: for the pattern A
    // B C B the skips are A 3, B 0, C 1, and 4 for other bytes.
    for (size_t i = 0; i < length; ++i) skip[pattern[i]] = length - 1 - i;
    const uint8_t last = pattern[length - 1];

    uint64_t cursor = start;
    while (hits.size() < max_hits) {
        const auto region = space_->query(cursor);
        if (!region) break;
        const uint64_t limit = std::min<uint64_t>(region->end, end);
        const bool readable = region->committed &&
                              region->protection != tnrx::platform::Protection::NoAccess &&
                              region->protection != tnrx::platform::Protection::Guard;
        if (readable) {
            uint64_t pos = cursor;
            while (hits.size() < max_hits && limit - pos >= length) {
                const uint8_t* p = base + pos;
                const uint8_t tail = p[length - 1];
                const size_t s = skip[tail];
                if (s == 0 && tail == last && std::equal(pattern, pattern + length - 1, p)) {
                    hits.push_back(static_cast<uint32_t>(pos));
                    ++pos;
                } else {
                    // A non-zero skip lines the tail byte up with its last place in the pattern.
                    // With skip 0 the tail matched but the rest did not, and one step misses
                    // nothing.
                    pos += s ? s : 1;
                }
            }
        }
        if (region->end >= end) break;
        cursor = region->end;
    }
    return hits;
}

}  // namespace tnrx
