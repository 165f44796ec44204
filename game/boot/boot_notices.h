// Skip boot notices: overrides of the game's seven notice functions, of the start menu's
// update (confirmed while its state is one of the boot states) and of the flag query the
// menu consults during that bracket. The start menu's object address is kept for the
// menu patches. Installed once on the host main thread before the guest starts.
#pragma once

#include <cstdint>
#include <set>

namespace tnrx::game {

// Stores the option, reads TNRX_BOOT_STATES, sets the nine overrides.
void install_boot_notice_skip(bool skip_boot_notices);

// The start-menu object the start-menu update last received; 0 before its first call.
uint32_t start_menu_object();

// The boot-state set that a TNRX_BOOT_STATES text gives (null or empty: {0, 1}).
std::set<uint32_t> parse_boot_states(const char* text);

}  // namespace tnrx::game
