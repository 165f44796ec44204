// Game text overrides: replacement texts for the game's text lookup (guest 0x2141DE0),
// keyed by (group, index, caller; caller 0 = any), copied into guest blocks that the game
// reads, and the TNRX_TRACE_TEXT trace of the lookups of an index range. One mutex guards
// the entries and the printed keys; registrations may come from any thread at any time.
#pragma once

#include <cstdint>
#include <string_view>

namespace tnrx::game {

// Sets the text for the key (replacing an earlier one, keeping its block); the first call
// also sets the lookup's override when the trace has not.
void register_text_override(uint32_t group, uint32_t index, std::string_view text, uint32_t caller = 0);

// Reads TNRX_TRACE_TEXT ("first-last" or "first-last:group"); with a range, sets the
// lookup's override and prints "text trace: ...".
void install_text_trace();

// Forgets every text, its guest block and the trace, as a new process has none (the
// lookup's override stays set); for a test with a guest memory of its own.
void renew_text_overrides();

}  // namespace tnrx::game
