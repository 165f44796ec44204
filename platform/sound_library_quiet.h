// The sound library's own error lines off the terminal. SDL's ALSA back end lets libasound
// print every step of a failed device search (8 lines per attempt on a machine without a
// sound card) to stderr; the reason still reaches the caller through SDL's error text,
// which Vanteo prints in its own "audio: ..." line. Call before SDL's audio starts; any
// thread, any number of times. Without libasound nothing changes.
#pragma once

namespace tnrx::platform {

void quiet_sound_library_errors();

}  // namespace tnrx::platform
