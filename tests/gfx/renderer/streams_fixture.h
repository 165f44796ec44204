// A 4 GiB guest space for conversion tests (reserved PROT_NONE with a guard past its end,
// pages made writable on demand, so a read past guest memory crashes the test), and a
// placement that keeps streamed and arena copies in host vectors for inspection.
#pragma once

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

#include "gfx/renderer/streams/gpu_placement.h"

class GuestSpace {
public:
    static constexpr uint64_t kSize = uint64_t(1) << 32;
    static constexpr uint64_t kGuard = 1 << 20;

    GuestSpace() {
        void* p =
            mmap(nullptr, kSize + kGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        base_ = static_cast<uint8_t*>(p);
    }
    ~GuestSpace() { munmap(base_, kSize + kGuard); }
    GuestSpace(const GuestSpace&) = delete;
    GuestSpace& operator=(const GuestSpace&) = delete;

    uint8_t* base() const { return base_; }
    // Makes [address, address + size) writable (rounded out to pages) and zeroes nothing.
    void commit(uint32_t address, uint64_t size) {
        const uint64_t start = address & ~uint64_t(4095);
        const uint64_t end = (uint64_t(address) + size + 4095) & ~uint64_t(4095);
        if (mprotect(base_ + start, end - start, PROT_READ | PROT_WRITE) != 0)
            throw std::runtime_error("mprotect");
    }
    void put(uint32_t address, const std::vector<uint8_t>& bytes) {
        commit(address, bytes.size());
        std::memcpy(base_ + address, bytes.data(), bytes.size());
    }
    void put_be32(uint32_t address, uint32_t v) {
        put(address, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }

private:
    uint8_t* base_ = nullptr;
};

class FakePlacement : public tnrx::gfx::GpuPlacement {
public:
    struct Copy {
        std::vector<uint8_t> bytes;
        uint64_t alignment = 0;
        VkPipelineStageFlags2 stage = 0;
        VkAccessFlags2 access = 0;
    };
    std::deque<Copy> streamed, arena;  // deque: host pointers stay valid
    uint64_t frame = 0;
    bool fail = false;

    tnrx::gfx::StreamSpan stream_alloc(uint64_t size, uint64_t alignment) override {
        if (fail) return {};
        streamed.push_back({std::vector<uint8_t>(size, 0xCD), alignment, 0, 0});
        return {handle(1), 256 * streamed.size(), streamed.back().bytes.data()};
    }
    tnrx::gfx::StreamSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 stage,
                                      VkAccessFlags2 access) override {
        if (fail) return {};
        // Without data the caller writes the copy through host; it starts as 0xCD, so an
        // unwritten byte shows.
        const uint8_t* p = static_cast<const uint8_t*>(data);
        arena.push_back(
            {p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>(size, 0xCD), 0, stage, access});
        return {handle(2), 4096 * arena.size(), p ? nullptr : arena.back().bytes.data()};
    }
    uint64_t frame_counter() const override { return frame; }

    static VkBuffer handle(uintptr_t id) { return reinterpret_cast<VkBuffer>(id); }
};

// The four u32 lanes at byte offset `at`.
inline std::vector<uint32_t> lanes_at(const void* bytes, size_t at, size_t count = 4) {
    std::vector<uint32_t> v(count);
    std::memcpy(v.data(), static_cast<const uint8_t*>(bytes) + at, count * 4);
    return v;
}

inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
