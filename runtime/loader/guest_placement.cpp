#include "runtime/loader/guest_placement.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace tnrx {

namespace {

// Sections at least this large have their pages mapped on a helper thread while they
// are inflated, which takes the page faults off the decoder's path.
constexpr uint32_t populate_at_least = 1u << 20;

// Pages are mapped a piece at a time, so that the helper stops soon after the load ends:
// a damaged section may claim far more than it inflates to.
constexpr uint32_t populate_piece = 4u << 20;

// The helper threads of one placer; the last copy of the placer stops them and waits.
struct Populating {
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    ~Populating() {
        stop.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads) t.join();
    }
};

}  // namespace

bool is_guest_mapped_section(const ElfSection& s) {
    return s.addr > 0 && s.addr < 0xC0000000u && s.size != 0 && (s.type == 1 || s.type == 8);
}

SectionPlacer guest_section_placer(GuestMemory& memory) {
    auto populating = std::make_shared<Populating>();
    return [&memory, populating](const ElfSection& s) -> uint8_t* {
        if (!is_guest_mapped_section(s) || s.type != 1) return nullptr;
        // The start-up's mapping would cut a section at the end of the space.
        if (uint64_t(s.addr) + s.size > GuestMemory::kSize) return nullptr;
        if (!memory.commit_guest_range(s.addr, s.size)) return nullptr;
        if (s.size >= populate_at_least) {
            const uint32_t address = s.addr, size = s.size;
            try {
                Populating* p = populating.get();
                populating->threads.emplace_back([&memory, p, address, size] {
                    for (uint32_t done = 0; done < size && !p->stop.load(std::memory_order_relaxed);) {
                        const uint32_t piece = std::min(populate_piece, size - done);
                        memory.populate_guest_range(address + done, piece);
                        done += piece;
                    }
                });
            } catch (const std::system_error&) {
                // No thread: the pages are mapped by the decoder's writes instead.
            }
        }
        return memory.base + s.addr;
    };
}

}  // namespace tnrx
