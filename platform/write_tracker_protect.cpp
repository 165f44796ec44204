// The fallback tracker: reported pages are made read-only; the first write to one faults,
// the page is marked and made writable again, and the write resumes. The kernel's own
// writes into an armed page fail with EFAULT instead of faulting.
#include <atomic>
#include <csignal>
#include <sys/mman.h>

#include "platform/fault_dispatch.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"

namespace tnrx::platform {

namespace {

class ProtectTracker;
std::atomic<ProtectTracker*> g_active{nullptr};

// Usable inside the fault handler: a spin on an atomic flag, held for one mprotect.
class SpinGuard {
public:
    explicit SpinGuard(std::atomic_flag& f) : f_(f) {
        while (f_.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { f_.clear(std::memory_order_release); }

private:
    std::atomic_flag& f_;
};

class ProtectTracker final : public WriteTracker {
public:
    explicit ProtectTracker(AddressSpace& space)
        : space_(space), count_(space.size() / kPageSize), armed_(new std::atomic<uint8_t>[count_]()) {}

    ~ProtectTracker() override {
        ProtectTracker* self = this;
        g_active.compare_exchange_strong(self, nullptr);
        // Hand the pages back writable where the address space says they are.
        for (uint64_t p = 0; p < count_; ++p)
            if (armed_[p].load(std::memory_order_relaxed)) unarm(p);
    }

    Kind kind() const override { return Kind::Protect; }

    bool collect(uint64_t offset, uint64_t size, std::vector<uint32_t>& pages) override {
        const auto [first, last] = space_.pages_overlapping(offset, size);
        bool ok = true;
        // Every unarmed read/write page has been written (or never reported): arm it in
        // runs before reporting it, so a later write faults and is seen by the next pass.
        for (uint64_t p = first; p < last;) {
            if (!armable(p)) {
                ++p;
                continue;
            }
            uint64_t q = p;
            while (q < last && armable(q)) ++q;
            {
                SpinGuard g(lock_);
                if (::mprotect(space_.base() + p * kPageSize, (q - p) * kPageSize, PROT_READ) == 0) {
                    for (uint64_t i = p; i < q; ++i) armed_[i].store(1, std::memory_order_relaxed);
                } else {
                    ok = false;
                }
            }
            for (uint64_t i = p; i < q; ++i) pages.push_back(static_cast<uint32_t>(i));
            p = q;
        }
        return ok;
    }

    void prepare_host_write(uint64_t offset, uint64_t size) override {
        const auto [first, last] = space_.pages_overlapping(offset, size);
        for (uint64_t p = first; p < last; ++p)
            if (armed_[p].load(std::memory_order_relaxed)) unarm(p);
    }

    void protection_changed(uint64_t offset, uint64_t size) override {
        const auto [first, last] = space_.pages_overlapping(offset, size);
        SpinGuard g(lock_);
        for (uint64_t p = first; p < last; ++p) armed_[p].store(0, std::memory_order_relaxed);
    }

    static FaultAction on_fault(const FaultInfo& f) {
        ProtectTracker* t = g_active.load(std::memory_order_acquire);
        if (!t || f.signo != SIGSEGV || !f.is_write) return FaultAction::Continue;
        auto a = reinterpret_cast<uintptr_t>(f.address);
        auto b = reinterpret_cast<uintptr_t>(t->space_.base());
        if (a < b || a - b >= t->space_.size()) return FaultAction::Continue;
        const uint64_t page = (a - b) / kPageSize;
        // Only pages the guest sees as writable are ours; the rest is a real fault.
        if (t->space_.protection_of(page * kPageSize) != Protection::ReadWrite) return FaultAction::Continue;
        // Armed or not (another thread may have lifted it a moment ago), the page is
        // writable again once this returns.
        t->unarm(page);
        return FaultAction::Resume;
    }

    bool install() {
        ProtectTracker* none = nullptr;
        if (!g_active.compare_exchange_strong(none, this)) return false;
        return add_fault_handler(&ProtectTracker::on_fault, true);
    }

private:
    bool armable(uint64_t p) const {
        return !armed_[p].load(std::memory_order_relaxed) &&
               space_.protection_of(p * kPageSize) == Protection::ReadWrite;
    }

    void unarm(uint64_t p) {
        SpinGuard g(lock_);
        if (space_.protection_of(p * kPageSize) == Protection::ReadWrite)
            ::mprotect(space_.base() + p * kPageSize, kPageSize, PROT_READ | PROT_WRITE);
        armed_[p].store(0, std::memory_order_relaxed);
    }

    AddressSpace& space_;
    uint64_t count_;
    std::unique_ptr<std::atomic<uint8_t>[]> armed_;
    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

}  // namespace

std::unique_ptr<WriteTracker> create_protect_tracker(AddressSpace& space) {
    auto t = std::make_unique<ProtectTracker>(space);
    if (!t->install()) return nullptr;
    return t;
}

}  // namespace tnrx::platform
