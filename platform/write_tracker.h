// Pages written since they were last reported, for the whole of an AddressSpace.
// Kinds, best first: userfaultfd asynchronous write-protect read back and re-armed with
// PAGEMAP_SCAN, the same read back from /proc/self/pagemap, and a write-protect-and-fault
// tracker that does not see writes made by the kernel (they fail with EFAULT unless
// prepare_host_write made the pages writable first).
// collect is called from one thread at a time (the write watch); the rest from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tnrx::platform {

class AddressSpace;

class WriteTracker {
public:
    enum class Kind { PagemapScan, PagemapRead, Protect };

    virtual ~WriteTracker() = default;
    virtual Kind kind() const = 0;
    bool sees_kernel_writes() const { return kind() != Kind::Protect; }

    // Appends the page indices (offset / 4096) of the pages overlapping
    // [offset, offset + size) that were written since they were last reported, and
    // re-arms them. The first collect over a page may report it although nobody wrote it
    // (it was not armed yet); never the other way. False when the system query fails;
    // what was appended is then incomplete.
    virtual bool collect(uint64_t offset, uint64_t size, std::vector<uint32_t>& pages) = 0;
    // False only when no page that a collect re-armed can have been written since the
    // previous call (the first call is true); a cheap check that lets a caller skip its
    // collects. Called from the collecting thread, before its collects.
    virtual bool may_have_written() { return true; }
    // Makes the pages writable for a host or kernel write that follows; they are reported
    // by the next collect. Nothing to do for the kinds that see kernel writes.
    virtual void prepare_host_write(uint64_t, uint64_t) {}
    // The pages' protection was changed through the AddressSpace behind the tracker's back.
    virtual void protection_changed(uint64_t, uint64_t) {}
};

// A tracker of the given kind, or of the best kind available when none is given; null
// when that kind (or any kind) is not available. At most one Protect tracker at a time.
std::unique_ptr<WriteTracker> create_write_tracker(AddressSpace& space,
                                                   std::optional<WriteTracker::Kind> kind = std::nullopt);

const char* write_tracker_kind_name(WriteTracker::Kind kind);

// Factories of the single kinds (write_tracker_uffd.cpp, write_tracker_protect.cpp).
std::unique_ptr<WriteTracker> create_uffd_tracker(AddressSpace& space, bool use_pagemap_scan);
std::unique_ptr<WriteTracker> create_protect_tracker(AddressSpace& space);

}  // namespace tnrx::platform
