// The name of the one game Vanteo runs, as the launcher shows it to the player.
#pragma once

namespace tnrx::boot {

inline constexpr const char* kGameName = "Tarnhold";

}  // namespace tnrx::boot
