// The voice log (TNRX_AX_LOG=1): one line on stdout when a voice that has played ends,
// is stopped or is freed. Called with ax_voice_mutex held.
#pragma once

namespace tnrx::os {

// Prints "ax: voice ..." for voice index when the log is on and the voice has mixed at
// least one frame; event is "freed", "stopped" or "ended".
void ax_voice_log(int index, const char* event);

}  // namespace tnrx::os
