/*
 * Renders one audio frame in two passes over the voice table, both under one hold of
 * ax_voice_mutex, then folds the channel buffers to stereo as a separate step. The first pass
 * collects the data addresses of playing voices with an active TV mix. The second renders each
 * voice, and ax_mix_voice skips the DRC pairs of one whose data is in that list.
 */
#include "os/audio/ax_mix.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "os/audio/ax_voice_log.h"

namespace tnrx::os {

uint32_t ax_mix_voices(uint8_t* mem, float channels[6][kAxFrameSamples], bool log_voices) {
    std::memset(channels, 0, sizeof(float) * 6 * kAxFrameSamples);
    float samples[kAxFrameSamples];
    uint32_t tv_list[kAxVoiceCount];
    int tv_count = 0;

    bool has_tv[kAxVoiceCount];

    AxVoiceState& ax = ax_voice_state();
    std::lock_guard lock(ax.ax_voice_mutex);
    // The list must be complete before any voice is mixed, as a TV voice at a higher index also
    // counts for a lower one.
    for (int i = 0; i < kAxVoiceCount; ++i) {
        const AxVoice& v = ax.ax_voices[i];
        has_tv[i] = false;
        if (!v.in_use || !v.playing) continue;
        for (int c = 0; c < 6 && !has_tv[i]; ++c) has_tv[i] = ax_pair_active(v.tv_mix[c][0]);
        if (has_tv[i]) tv_list[tv_count++] = v.data_address;
    }
    for (int i = 0; i < kAxVoiceCount; ++i) {
        AxVoice& v = ax.ax_voices[i];
        if (!v.in_use || !v.playing) continue;
        // Only a voice without a TV mix asks whether a TV voice plays its data.
        bool in_tv_list = false;
        if (!has_tv[i]) {
            for (int k = 0; k < tv_count && !in_tv_list; ++k) in_tv_list = tv_list[k] == v.data_address;
        }
        ax_produce_samples(v, mem, samples);
        ax_apply_volume(v, samples);
        ax_apply_filter(v, samples);
        ax_mix_voice(v, samples, channels, in_tv_list, log_voices);
        v.frames += 1;
        // The voice was playing at the top of the loop, so it stopped within this frame; its last
        // samples are already mixed.
        if (!v.playing && log_voices) ax_voice_log(i, "ended");
        ax_mirror_guest_voice(i, mem);
    }
    return ax.ax_frame_callback;
}

float ax_soft_clip(float x) {
    const float a = std::fabs(x);
    if (!(a > 20000.0f)) return x;
    const float e = a - 20000.0f;
    // The slope is 1 at 20000, so the curve joins without a kink; x = 32767 gives e = 12767 and
    // 20000 + 12767 / 2 = 26383.5.
    const float m = 20000.0f + e / (e / 12767.0f + 1.0f);
    return std::copysign(m, x);
}

namespace {

int16_t to_sample(float x) {
    x = ax_soft_clip(x);
    if (!(x >= -32768.0f)) return x < 0 ? -32768 : 0;  // NaN never reaches the conversion
    if (x > 32767.0f) return 32767;
    return int16_t(x);
}

}  // namespace

void ax_downmix(const float channels[6][kAxFrameSamples], uint8_t* out) {
    constexpr float k = 0.7071f;
    const float* b0 = channels[0];
    const float* b1 = channels[1];
    const float* b2 = channels[2];
    const float* b3 = channels[3];
    const float* b4 = channels[4];
    for (int i = 0; i < kAxFrameSamples; ++i) {
        // With 10000 in each channel this is (10000 + 7071 + 7071) * 0.8 = 19313.6, just below the
        // clipper's threshold.
        const float l = ((b0[i] + b4[i] * k) + b2[i] * k) * 0.8f;
        const float r = ((b4[i] * k + b1[i]) + b3[i] * k) * 0.8f;
        const uint16_t ls = uint16_t(to_sample(l));
        const uint16_t rs = uint16_t(to_sample(r));
        out[4 * i + 0] = uint8_t(ls);
        out[4 * i + 1] = uint8_t(ls >> 8);
        out[4 * i + 2] = uint8_t(rs);
        out[4 * i + 3] = uint8_t(rs >> 8);
    }
}

}  // namespace tnrx::os
