/*
 * Picks the write tracker for an address space: a named kind is tried alone, with no fallback,
 * while no kind means trying each in turn until one can be set up.
 */
#include "platform/write_tracker.h"

namespace tnrx::platform {

std::unique_ptr<WriteTracker> create_write_tracker(AddressSpace& space,
                                                   std::optional<WriteTracker::Kind> kind) {
    using Kind = WriteTracker::Kind;
    if (kind) {
        switch (*kind) {
            case Kind::PagemapScan: return create_uffd_tracker(space, true);
            case Kind::PagemapRead: return create_uffd_tracker(space, false);
            case Kind::Protect: return create_protect_tracker(space);
        }
        // Reached only by a value outside the enumerators.
        return nullptr;
    }
    // A failed attempt closes its descriptors, so the next can register the same range afresh.
    if (auto t = create_uffd_tracker(space, true)) return t;
    if (auto t = create_uffd_tracker(space, false)) return t;
    return create_protect_tracker(space);
}

const char* write_tracker_kind_name(WriteTracker::Kind kind) {
    switch (kind) {
        case WriteTracker::Kind::PagemapScan: return "userfaultfd write-protect, PAGEMAP_SCAN";
        case WriteTracker::Kind::PagemapRead: return "userfaultfd write-protect, pagemap";
        case WriteTracker::Kind::Protect: return "page protection";
    }
    return "?";
}

}  // namespace tnrx::platform
