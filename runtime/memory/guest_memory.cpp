#include "runtime/memory/guest_memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "platform/vmem.h"
#include "platform/write_tracker.h"

// Part of the translation contract, so at global scope (guest_memory_base.h).
uint8_t* guest_memory_base = nullptr;

namespace tnrx {

namespace {

std::atomic<GuestMemory*> g_instance{nullptr};

// Room past guest address 0xFFFFFFFF so that an access straddling the top of the guest
// space faults instead of touching whatever the host mapped there.
constexpr uint64_t kGuardSize = 1ull << 20;

}  // namespace

GuestMemory::GuestMemory() {
    space_ = tnrx::platform::AddressSpace::reserve(kSize, kGuardSize);
    if (!space_) throw std::runtime_error("cannot reserve 4 GB of address space for guest memory");
    // Zero bytes are a zero atomic<uint32_t>; calloc leaves a large block untouched. Taken
    // before the instance is published, so a failure leaves no pointer to a dead object.
    void* generations = std::calloc(kPageCount, sizeof(std::atomic<uint32_t>));
    if (!generations) throw std::bad_alloc();
    page_generations.reset(static_cast<std::atomic<uint32_t>*>(generations));
    base = space_->base();
    guest_memory_base = base;
    g_instance.store(this, std::memory_order_release);
}

GuestMemory::~GuestMemory() {
    {
        // Under the mutex, so that a watch thread about to wait for a list sees it.
        std::lock_guard<std::mutex> lock(ranges_mutex);
        stop.store(true);
    }
    ranges_changed.notify_all();
    if (watch_thread.joinable()) watch_thread.join();
    tracker_.store(nullptr, std::memory_order_release);
    tracker_owner_.reset();
    space_.reset();
    if (guest_memory_base == base) guest_memory_base = nullptr;
    GuestMemory* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

bool GuestMemory::commit_guest_range(uint32_t address, uint32_t size) {
    // The end in 64 bits: a range reaching 0xFFFFFFFF must not wrap to page 0.
    const uint64_t end = uint64_t(address) + size;
    if (size == 0) return true;
    if (!space_->commit(address, end - address)) return false;
    // Committing makes pages writable again behind a protect-based tracker's back.
    if (auto* t = tracker()) t->protection_changed(address, end - address);
    return true;
}

bool GuestMemory::populate_guest_range(uint32_t address, uint32_t size) {
    return space_->populate(address, std::min<uint64_t>(size, kSize - address));
}

void GuestMemory::prepare_host_write(uint32_t address, uint32_t size) {
    if (auto* t = tracker()) t->prepare_host_write(address, std::min<uint64_t>(size, kSize - address));
}

bool GuestMemory::is_guest_committed(uint32_t address) const { return space_->is_committed(address); }

uint32_t GuestMemory::alloc_hle_object(uint32_t size, uint32_t alignment) {
    uint32_t cursor = object_cursor.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t result = (cursor + alignment - 1) & ~(alignment - 1);
        const uint64_t end = uint64_t(result) + size;
        // result < cursor: rounding up wrapped past 2^32.
        if (result < cursor || end > kHleAreaEnd) throw std::runtime_error("HLE guest object area exhausted");
        if (object_cursor.compare_exchange_weak(cursor, static_cast<uint32_t>(end),
                                                std::memory_order_relaxed))
            return result;
    }
}

GuestMemory* guest_memory() { return g_instance.load(std::memory_order_acquire); }

uint32_t alloc_hle_object(uint32_t size, uint32_t alignment) {
    GuestMemory* m = guest_memory();
    if (!m) throw std::runtime_error("guest memory not constructed");
    return m->alloc_hle_object(size, alignment);
}

}  // namespace tnrx
