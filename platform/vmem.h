// A reserved range of host address space with a trailing no-access guard, committed and
// protected page by page. A page-state table answers region queries without asking the
// kernel. Queries may run on any thread and in a signal handler; commit/protect may too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace tnrx::platform {

constexpr uint64_t kPageSize = 4096;

enum class Protection : uint8_t { NoAccess = 1, ReadOnly = 2, ReadWrite = 3, Guard = 4 };

// Page indices [first, last).
struct PageSpan {
    uint64_t first;
    uint64_t last;
};

// A run of pages that share state and protection, as offsets from the base.
struct Region {
    uint64_t start;
    uint64_t end;
    bool committed;
    Protection protection;  // NoAccess when not committed
};

class AddressSpace {
public:
    // Reserves size bytes (a multiple of the page size) plus guard bytes, no access and
    // without backing store. Null when the system refuses.
    static std::unique_ptr<AddressSpace> reserve(uint64_t size, uint64_t guard);
    ~AddressSpace();
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    uint8_t* base() const { return base_; }
    uint64_t size() const { return size_; }
    uint64_t guard() const { return guard_; }
    // True when p lies in the reservation, guard included.
    bool contains(const void* p) const;
    // The pages overlapping [offset, offset + size), clipped at the end of the reservation.
    PageSpan pages_overlapping(uint64_t offset, uint64_t size) const {
        const uint64_t last = (offset + size + kPageSize - 1) / kPageSize;
        const uint64_t count = size_ / kPageSize;
        return {offset / kPageSize, last < count ? last : count};
    }

    // Commits every page overlapping [offset, offset + size) read/write (already committed
    // pages become read/write too). False when the range leaves the reservation or the
    // system refuses.
    bool commit(uint64_t offset, uint64_t size);
    // Maps the read/write committed pages overlapping the range ahead of their first
    // write, as a write would, without changing their contents. A hint: false when the
    // range leaves the reservation or the system cannot.
    bool populate(uint64_t offset, uint64_t size);
    // Changes the protection of committed pages; false when any page overlapping the range
    // is not committed, or the system refuses.
    bool protect(uint64_t offset, uint64_t size, Protection protection);
    bool is_committed(uint64_t offset) const;
    // The protection of a committed page, or nothing.
    std::optional<Protection> protection_of(uint64_t offset) const;
    // The region from the page holding offset up to the first page of another state or
    // protection; nothing when offset lies outside [0, size).
    std::optional<Region> query(uint64_t offset) const;

private:
    AddressSpace(uint8_t* base, uint64_t size, uint64_t guard);
    // The pages [first, last) that hold [offset, offset + size); false when they do not all
    // lie in the space.
    bool page_span(uint64_t offset, uint64_t size, uint64_t& first, uint64_t& last) const;

    uint8_t* base_;
    uint64_t size_;
    uint64_t guard_;
    // Per page: 0 = reserved only, else the Protection of a committed page.
    std::unique_ptr<std::atomic<uint8_t>[]> pages_;
};

}  // namespace tnrx::platform
