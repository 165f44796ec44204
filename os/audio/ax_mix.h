// One audio frame of the mixer: every playing voice into six TV channel buffers (under
// ax_voice_mutex), then the downmix to 96 interleaved 16-bit stereo sample frames.
#pragma once

#include <cstdint>

#include "os/audio/ax_render.h"

namespace tnrx::os {

inline constexpr int kAxFrameBytes = kAxFrameSamples * 4;  // 384

// Zeroes channels, mixes every playing voice in index order (voice log events "ended"
// with log_voices), mirrors each into its guest record; returns ax_frame_callback as
// read under the lock.
uint32_t ax_mix_voices(uint8_t* mem, float channels[6][kAxFrameSamples], bool log_voices);

// The soft clipper: above 20000 in magnitude the curve approaches 32767 without
// reaching it.
float ax_soft_clip(float x);
// Channels to 384 bytes of little-endian s16 stereo (left, right): front, centre and
// surrounds folded in, channel 5 unused, scaled by 0.8, soft-clipped; NaN gives 0.
void ax_downmix(const float channels[6][kAxFrameSamples], uint8_t* out);

}  // namespace tnrx::os
