// A stand-in for guest memory in the helper tests: 4 GiB plus a guard reserved PROT_NONE, with
// only the pages a test commits readable and writable. Owned by one test; unmapped on exit.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ops_test {

class GuestArea {
public:
    static constexpr size_t kSpan = size_t(1) << 32;
    static constexpr size_t kGuard = size_t(1) << 16;
    static constexpr uint32_t kPage = 0x1000;

    GuestArea() {
        void* p =
            mmap(nullptr, kSpan + kGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("cannot reserve the guest test area");
        base_ = static_cast<uint8_t*>(p);
    }
    ~GuestArea() { munmap(base_, kSpan + kGuard); }
    GuestArea(const GuestArea&) = delete;
    GuestArea& operator=(const GuestArea&) = delete;

    uint8_t* mem() const { return base_; }

    // Commits [ea, ea + size) rounded out to pages; zero-filled.
    void commit(uint32_t ea, uint32_t size) {
        const uint64_t first = ea & ~uint64_t(kPage - 1);
        const uint64_t end = (uint64_t(ea) + size + kPage - 1) & ~uint64_t(kPage - 1);
        if (mprotect(base_ + first, end - first, PROT_READ | PROT_WRITE) != 0)
            throw std::runtime_error("cannot commit guest test pages");
        committed_.emplace_back(first, end);
    }
    // Zeroes every committed page again.
    void clear() {
        for (auto [first, end] : committed_) std::memset(base_ + first, 0, end - first);
    }

private:
    uint8_t* base_ = nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> committed_;
};

}  // namespace ops_test
