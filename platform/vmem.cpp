/*
 * Manages a reserved address range beside a table that holds one atomic byte per page. Commit and
 * protect ask the kernel first and write the table only after it agrees, while the state queries
 * read the table alone. Byte ranges are widened to whole pages. The guard has no table entries, so
 * an offset into it is refused.
 */
#include "platform/vmem.h"

#include <sys/mman.h>

namespace tnrx::platform {

namespace {

int host_protection(Protection p) {
    switch (p) {
        case Protection::ReadWrite: return PROT_READ | PROT_WRITE;
        case Protection::ReadOnly: return PROT_READ;
        // The kernel treats both alike; only the byte in pages_ tells them apart.
        case Protection::NoAccess:
        case Protection::Guard: return PROT_NONE;
    }
    return PROT_NONE;
}

}  // namespace

std::unique_ptr<AddressSpace> AddressSpace::reserve(uint64_t size, uint64_t guard) {
    if (size == 0 || size % kPageSize || guard % kPageSize) return nullptr;
    // One mapping holds range and guard, so the guard directly follows the last page.
    void* p = ::mmap(nullptr, size + guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::unique_ptr<AddressSpace>(new AddressSpace(static_cast<uint8_t*>(p), size, guard));
}

// The trailing () zeroes the table, so every page starts as reserved only.
AddressSpace::AddressSpace(uint8_t* base, uint64_t size, uint64_t guard)
    : base_(base), size_(size), guard_(guard), pages_(new std::atomic<uint8_t>[size / kPageSize]()) {}

AddressSpace::~AddressSpace() { ::munmap(base_, size_ + guard_); }

bool AddressSpace::contains(const void* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto b = reinterpret_cast<uintptr_t>(base_);
    // Testing a >= b first keeps the subtraction from wrapping.
    return a >= b && a - b < size_ + guard_;
}

bool AddressSpace::page_span(uint64_t offset, uint64_t size, uint64_t& first, uint64_t& last) const {
    first = offset / kPageSize;
    // Rounded up: offset 4095 with size 2 gives first 0 and last 8192 / 4096 = 2, so both touched
    // pages count.
    last = (offset + size + kPageSize - 1) / kPageSize;  // exclusive
    // Size is bounded on its own because a huge one could wrap the sum above and leave a small
    // last.
    return offset < size_ && size <= size_ && last <= size_ / kPageSize;
}

bool AddressSpace::commit(uint64_t offset, uint64_t size) {
    if (size == 0) return true;
    uint64_t first = 0, last = 0;
    if (!page_span(offset, size, first, last)) return false;
    if (::mprotect(base_ + first * kPageSize, (last - first) * kPageSize, PROT_READ | PROT_WRITE) != 0)
        return false;
    for (uint64_t p = first; p < last; ++p)
        pages_[p].store(static_cast<uint8_t>(Protection::ReadWrite), std::memory_order_relaxed);
    return true;
}

bool AddressSpace::populate(uint64_t offset, uint64_t size) {
    if (size == 0) return true;
    uint64_t first = 0, last = 0;
    if (!page_span(offset, size, first, last)) return false;
    // The table stays as it is, since populating changes no protection. The call fails on pages
    // that are not writable.
    return ::madvise(base_ + first * kPageSize, (last - first) * kPageSize, MADV_POPULATE_WRITE) == 0;
}

bool AddressSpace::protect(uint64_t offset, uint64_t size, Protection protection) {
    if (size == 0) return true;
    uint64_t first = 0, last = 0;
    if (!page_span(offset, size, first, last)) return false;
    // The whole range is checked before mprotect, so one uncommitted page leaves all the others
    // unchanged.
    for (uint64_t p = first; p < last; ++p)
        if (pages_[p].load(std::memory_order_relaxed) == 0) return false;
    if (::mprotect(base_ + first * kPageSize, (last - first) * kPageSize, host_protection(protection)) != 0)
        return false;
    for (uint64_t p = first; p < last; ++p)
        pages_[p].store(static_cast<uint8_t>(protection), std::memory_order_relaxed);
    return true;
}

bool AddressSpace::is_committed(uint64_t offset) const {
    return offset < size_ && pages_[offset / kPageSize].load(std::memory_order_relaxed) != 0;
}

std::optional<Protection> AddressSpace::protection_of(uint64_t offset) const {
    if (offset >= size_) return std::nullopt;
    uint8_t s = pages_[offset / kPageSize].load(std::memory_order_relaxed);
    if (s == 0) return std::nullopt;
    return static_cast<Protection>(s);
}

std::optional<Region> AddressSpace::query(uint64_t offset) const {
    if (offset >= size_) return std::nullopt;
    const uint64_t count = size_ / kPageSize;
    uint64_t page = offset / kPageSize;
    uint8_t state = pages_[page].load(std::memory_order_relaxed);
    // With pages 0 to 2 read/write and page 3 a guard, offset 5000 starts at page 1 and gives 4096
    // to 12288. Each byte is loaded separately, so a change made meanwhile on another thread may
    // be seen for part of its pages.
    uint64_t end = page + 1;
    while (end < count && pages_[end].load(std::memory_order_relaxed) == state) ++end;
    Region r;
    r.start = page * kPageSize;
    r.end = end * kPageSize;
    r.committed = state != 0;
    r.protection = state ? static_cast<Protection>(state) : Protection::NoAccess;
    return r;
}

}  // namespace tnrx::platform
