// The menu debugging tools, run once per menu frame by the menu frame on its guest thread:
// reader learning (TNRX_MENU_LEARN), probe watches and the reader line (TNRX_MENU_PROBE),
// emptying of the reader set (always), live hunt marks (TNRX_MENU_HUNT_LIVE), the memory
// hunt (TNRX_MENU_HUNT or a live entry) and object snapshots (TNRX_MENU_SNAP). All lines go
// to stdout; guest memory is read only where it is committed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tnrx::game {

// The hunt compares at most this many candidate bytes; further matches are dropped.
inline constexpr size_t kMaxHuntCandidates = size_t{1} << 24;
// The snapshot file holds at most MenuMouseState::snap_record_limit records (128, about
// 12 MB: each record rewrites the whole file); later ones are not written.
inline constexpr size_t kSnapshotBodySize = 94688;
inline constexpr size_t kSnapshotRecordSize = kSnapshotBodySize + 8;

// All tools in their order.
void run_menu_debug_tools(uint8_t* mem);

// The single tools, in that order (for tests).
void learn_readers(const uint8_t* mem);
void probe_watches(const uint8_t* mem);
void clear_direction_readers();
void hunt_live_marks(const uint8_t* mem);
void memory_hunt(const uint8_t* mem);
void write_snapshot(const uint8_t* mem);

}  // namespace tnrx::game
