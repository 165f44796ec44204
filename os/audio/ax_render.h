// Turning one voice into its share of an audio frame: decoding source samples
// (DSP-ADPCM, PCM16, PCM8), resampling, the volume ramp, the low-pass filter and the mix
// into the six TV channel buffers. Called by the mixer with ax_voice_mutex held.
#pragma once

#include <cstdint>

#include "os/audio/ax_voice.h"

namespace tnrx::os {

inline constexpr int kAxFrameSamples = 96;  // sample frames per 3 ms audio frame

// The next source sample of v and its position step (loop or stop at the end). A sample
// whose bytes would pass 4 GB ends the process as a guest memory fault before the read.
int32_t ax_next_sample(AxVoice& v, const uint8_t* mem);

// Fills out with the voice's 96 output samples (resampled when src_on).
void ax_produce_samples(AxVoice& v, const uint8_t* mem, float* out);
// The volume ramp, then the low-pass filter when it is on, over 96 samples.
void ax_apply_volume(AxVoice& v, float* samples);
void ax_apply_filter(AxVoice& v, float* samples);
// Adds the voice to the channel buffers: its TV main-bus mix, else (when no voice with a
// TV mix plays the same data, in_tv_list false) its GamePad mix on channels 0 and 1.
// With track_peak the largest contribution updates v.peak.
void ax_mix_voice(AxVoice& v, const float* samples, float channels[6][kAxFrameSamples], bool in_tv_list,
                  bool track_peak);

}  // namespace tnrx::os
