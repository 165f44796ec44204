// The memory hunt: bytes of the committed guest data that count a menu action (grew by 1
// at the mark frame, again by 1 at up, shrank by 1 at down), with the pointer-like words
// before each; and the live marks that take the hunt's frames from the pad's buttons.
#include <algorithm>
#include <cstdio>

#include "game/guest_data.h"
#include "game/menu/debug/committed_reads.h"
#include "game/menu/debug/menu_debug.h"
#include "game/menu/menu_mouse.h"
#include "game/title.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kPadObjectWord = 0x10312BB0;
// Floor of the backward walk in print_pointers_before.
constexpr uint32_t kHuntWindowStart = 0x10000000;
// The hunt walks the default heap.
constexpr uint32_t kBlockSize = 0x100000, kFirstBlock = kTitle.default_heap_base,
                   kLastBlock = kTitle.default_heap_base + kTitle.default_heap_size - kBlockSize;

// The 1 MiB blocks of the hunt window whose every page is committed, merged.
void build_regions(MenuMouseState& s) {
    for (uint64_t b = kFirstBlock; b <= kLastBlock; b += kBlockSize) {
        if (!guest_readable(static_cast<uint32_t>(b), kBlockSize)) continue;
        // A block that starts where the last region ends extends it, so readable blocks at
        // 0x30000000 and 0x30100000 become one region ending at 0x30200000.
        if (!s.hunt_regions.empty() && s.hunt_regions.back().end == b)
            s.hunt_regions.back().end = static_cast<uint32_t>(b + kBlockSize);
        else s.hunt_regions.push_back({static_cast<uint32_t>(b), static_cast<uint32_t>(b + kBlockSize)});
    }
}

// Copies the regions one after another into a single buffer. Dropping the old candidates here
// starts a new hunt.
void take_snapshot(MenuMouseState& s, const uint8_t* mem) {
    size_t total = 0;
    for (const auto& r : s.hunt_regions) total += r.end - r.start;
    // Swapping with an empty vector releases the old buffer before the new one is reserved, so two
    // copies are not held at once.
    std::vector<uint8_t>().swap(s.hunt_snapshot);
    s.hunt_snapshot.reserve(total);
    for (const auto& r : s.hunt_regions)
        s.hunt_snapshot.insert(s.hunt_snapshot.end(), mem + r.start, mem + r.end);
    s.hunt_candidates.clear();
}

// Finds the bytes that grew by exactly 1 since the snapshot. The index at advances with the
// address through the same regions in the same order, so the regions must not change between
// snapshot and mark.
void mark_candidates(MenuMouseState& s, const uint8_t* mem) {
    size_t at = 0;
    for (const auto& r : s.hunt_regions) {
        for (uint32_t a = r.start; a != r.end; ++a, ++at) {
            const uint8_t was = s.hunt_snapshot[at];
            // Only old values up to 63 count: 2 to 3 and 63 to 64 are kept, 64 to 65 is not.
            if (was <= 63 && mem[a] == static_cast<uint8_t>(was + 1) &&
                s.hunt_candidates.size() < kMaxHuntCandidates)
                s.hunt_candidates.push_back(a);
        }
    }
    s.hunt_values.resize(s.hunt_candidates.size());
    for (size_t i = 0; i < s.hunt_candidates.size(); ++i) s.hunt_values[i] = mem[s.hunt_candidates[i]];
    // Releasing the snapshot also keeps memory_hunt from marking again before the next start.
    std::vector<uint8_t>().swap(s.hunt_snapshot);
}

// Keeps the candidates that changed by d since they were last recorded, compacting both vectors in
// place. They stay parallel, and kept never passes i, so no unread entry is overwritten.
void filter_candidates(MenuMouseState& s, const uint8_t* mem, int d) {
    size_t kept = 0;
    for (size_t i = 0; i < s.hunt_candidates.size(); ++i) {
        const uint32_t a = s.hunt_candidates[i];
        if (mem[a] != static_cast<uint8_t>(s.hunt_values[i] + d)) continue;
        s.hunt_candidates[kept] = a;
        s.hunt_values[kept] = mem[a];
        ++kept;
    }
    s.hunt_candidates.resize(kept);
    s.hunt_values.resize(kept);
}

// Up to 3 words before a that look like pointers into the game's data near its start.
void print_pointers_before(const uint8_t* mem, uint32_t a) {
    int found = 0;
    uint32_t at = a & ~3u;
    // Looks back over at most 1536 words, 6144 bytes, starting with the aligned word that holds a.
    for (int n = 0; n < 1536 && found < 3; ++n, at -= 4) {
        if (at < kHuntWindowStart) break;
        const std::optional<uint32_t> v = read_committed(mem, at, 4);
        if (v && *v >= 0x10000000 && *v <= 0x100BFFFF && *v % 4 == 0) {
            // The distance is counted from the candidate byte: for a at 0x30000012 and a word at
            // 0x3000000C it prints 6.
            std::printf(" %08X@-%X", *v, a - at);
            ++found;
        }
    }
}

void report(MenuMouseState& s, const uint8_t* mem, const HuntEntry& e) {
    std::printf("menu hunt: frames %u-%u: %zu hits\n", e.start, e.down, s.hunt_candidates.size());
    // The header gives the full count, but only the first 40 candidates are listed.
    for (size_t i = 0; i < s.hunt_candidates.size() && i < 40; ++i) {
        const uint32_t a = s.hunt_candidates[i];
        std::printf("  %08X = %u, vtables before:", a, mem[a]);
        print_pointers_before(mem, a);
        std::printf("\n");
    }
    s.hunt_candidates.clear();
    s.hunt_values.clear();
}

}  // namespace

// Fills the first hunt entry from the pad word. State 0 waits, 1 has a start, 2 has a mark. With
// 0x0A bits seen at frames 100 and 140 and 0x05 bits at 180, the entry gets start 100, mark 140,
// up 180 and down 210. It must run before memory_hunt in the same frame, because that compares the
// frame for equality.
void hunt_live_marks(const uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t frame = s.menu_frame.load();
    const uint32_t pad = committed_object(mem, kPadObjectWord);
    const uint32_t bits = pad == 0 ? 0 : read_committed(mem, pad + 108, 4).value_or(0) & 0xFF;
    if (s.hunt_entries.empty()) s.hunt_entries.push_back({});
    HuntEntry& e = s.hunt_entries.front();
    // A sequence not finished within 600 frames of its start is given up, and the next forward
    // press begins a new one.
    if (s.hunt_live_state != 0 && frame - e.start >= 601) s.hunt_live_state = 0;
    if ((bits & 0x0A) != 0 && s.hunt_live_state != 1) {
        e = {frame, 0, 0, 0};
        s.hunt_live_state = 1;
        std::printf("menu hunt: frame %u first forward press\n", frame);
    } else if ((bits & 0x0A) != 0) {
        e.mark = frame;
        s.hunt_live_state = 2;
    } else if ((bits & 0x05) != 0 && s.hunt_live_state == 2) {
        e.up = frame;
        e.down = frame + 30;
        s.hunt_live_state = 0;
    }
}

// Moves each entry on when the frame number equals one of its marks. All entries share one
// snapshot and one candidate list, so a start discards what another entry was still following.
void memory_hunt(const uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    if (s.hunt_entries.empty() || guest_memory() == nullptr) return;
    // Built once and then reused, so memory committed later is not searched. An empty result is
    // tried again on the next call.
    if (s.hunt_regions.empty()) build_regions(s);
    const uint32_t frame = s.menu_frame.load();
    for (const HuntEntry& e : s.hunt_entries) {
        if (frame == e.start) {
            take_snapshot(s, mem);
        } else if (frame == e.mark && !s.hunt_snapshot.empty()) {
            // Needs the snapshot of a start frame; without one the mark does nothing.
            mark_candidates(s, mem);
        } else if ((frame == e.up || frame == e.down) && !s.hunt_candidates.empty()) {
            // If nothing survives the up frame, the list is empty at the down frame and no report
            // is printed. If the down frame removes the last candidates, the report says 0 hits.
            filter_candidates(s, mem, frame == e.up ? 1 : -1);
            if (frame != e.up) report(s, mem, e);
        }
    }
}

}  // namespace tnrx::game
