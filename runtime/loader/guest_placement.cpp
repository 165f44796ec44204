#include "runtime/loader/guest_placement.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/loader/write_progress.h"

namespace tnrx {

namespace {

// Sections at least this large have their pages mapped on a helper thread while they
// are inflated, which takes the page faults off the decoder's path.
constexpr uint32_t populate_at_least = 1u << 20;

// Pages are mapped a piece at a time, and never more than populate_ahead bytes past what
// the decoder has written: a damaged section may claim far more than it inflates to, and a
// decoder held back by the scheduler must not let the helper map the whole claim.
constexpr uint32_t populate_piece = 4u << 20;
constexpr uint32_t populate_ahead = 16u << 20;

// Maps the pages of [address, address + size) ahead of the writer that progress follows,
// until the writer is done.
void populate_ahead_of(GuestMemory& memory, WriteProgress& progress, uint32_t address, uint32_t size) {
    for (uint32_t done = 0; done < size;) {
        const uint32_t piece = std::min(populate_piece, size - done);
        const uint64_t end = uint64_t(done) + piece;
        if (end > populate_ahead && !progress.wait_until(end - populate_ahead)) return;
        memory.populate_guest_range(address + done, piece);
        done += piece;
    }
}

// The helper threads of one placer and the progress each follows; the last copy of the
// placer finishes every progress (a load that ended early may have left one open) and
// waits for the threads.
struct Populating {
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<WriteProgress>> progress;
    ~Populating() {
        for (const auto& p : progress) p->finish();
        for (std::thread& t : threads) t.join();
    }
};

}  // namespace

bool is_guest_mapped_section(const ElfSection& s) {
    return s.addr > 0 && s.addr < 0xC0000000u && s.size != 0 && (s.type == 1 || s.type == 8);
}

SectionPlacer guest_section_placer(GuestMemory& memory) {
    auto populating = std::make_shared<Populating>();
    return [&memory, populating](const ElfSection& s) -> SectionPlacement {
        if (!is_guest_mapped_section(s) || s.type != 1) return nullptr;
        // The start-up's mapping would cut a section at the end of the space.
        if (uint64_t(s.addr) + s.size > GuestMemory::kSize) return nullptr;
        if (!memory.commit_guest_range(s.addr, s.size)) return nullptr;
        uint8_t* const at = memory.base + s.addr;
        if (s.size < populate_at_least) return at;
        try {
            auto progress = std::make_shared<WriteProgress>();
            populating->progress.push_back(progress);
            populating->threads.emplace_back(populate_ahead_of, std::ref(memory), std::ref(*progress), s.addr,
                                             s.size);
            return {at, progress};
        } catch (const std::system_error&) {
            // No thread: the pages are mapped by the decoder's writes instead.
            return at;
        }
    };
}

}  // namespace tnrx
