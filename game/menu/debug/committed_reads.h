// Guest reads of the debugging tools: they look only at committed guest pages, so a stale
// or wrong object address read from the game is skipped instead of faulting. Without a
// guest memory instance nothing is readable.
#pragma once

#include <cstdint>
#include <optional>

namespace tnrx::game {

// True when [address, address + size) ends at or below 4 GB and every page it touches
// is committed.
bool guest_readable(uint32_t address, uint64_t size);

// The byte (width 1), big-endian half-word (2) or word (any other width) at address;
// nothing when it is not readable.
std::optional<uint32_t> read_committed(const uint8_t* mem, uint32_t address, uint32_t width);

// The object address held by the word at global, or 0 when it is 0 or unreadable.
uint32_t committed_object(const uint8_t* mem, uint32_t global);

}  // namespace tnrx::game
