#include "os/audio/ax_render.h"

#include <algorithm>
#include <cmath>

#include "os/hle_trivial.h"
#include "runtime/ops_memory.h"

namespace tnrx::os {
namespace {

int32_t decode_adpcm_nibble(AxVoice& v, const uint8_t* mem, uint32_t& p) {
    const uint32_t d = v.data_address;
    if ((p & 0xF) == 0) {
        v.pred_scale = mem[uint32_t(d + p / 2)];
        p |= 2;  // skip the two header nibbles
        v.current_offset = p;
    }
    const uint8_t byte = mem[uint32_t(d + p / 2)];
    const int32_t n = (p & 1) ? int32_t(int8_t(uint8_t(byte << 4))) >> 4 : int32_t(int8_t(byte)) >> 4;
    const int i = (v.pred_scale >> 4) & 7;
    const int s = v.pred_scale & 0xF;
    // 32-bit wrapping sums, as the decoder's integer arithmetic has them.
    const uint32_t sum = uint32_t(int32_t(v.adpcm_coefs[2 * i]) * v.history1) +
                         uint32_t(int32_t(v.adpcm_coefs[2 * i + 1]) * v.history2) +
                         (uint32_t(n * 2048) << s) + 1024u;
    int32_t x = int32_t(sum) >> 11;
    x = std::clamp(x, -32768, 32767);
    v.history2 = v.history1;
    v.history1 = x;
    return x;
}

}  // namespace

int32_t ax_next_sample(AxVoice& v, const uint8_t* mem) {
    if (!v.playing) return 0;
    uint32_t p = v.current_offset;
    const uint32_t d = v.data_address;
    int32_t sample = 0;
    uint32_t stop = v.end_offset;
    switch (v.format) {
        case kAxFormatAdpcm:
            sample = decode_adpcm_nibble(v, mem, p);
            if ((v.end_offset & 0xE) == 0) stop = v.end_offset + 2;
            break;
        case kAxFormatPcm16: {
            const uint32_t a = d + 2 * p;
            require_guest_range("AX voice sample", a, 2);
            sample = int16_t(tnrx::ops::load_u16(mem, a));
            break;
        }
        case kAxFormatPcm8: sample = int32_t(int8_t(mem[uint32_t(d + p)])) * 256; break;
        default: break;
    }
    if (p != stop) {
        v.current_offset = p + 1;
    } else if (v.loop) {
        v.current_offset = v.loop_offset;
        if (v.format == kAxFormatAdpcm) {
            v.pred_scale = v.loop_pred_scale;
            if (v.type == 0) {
                v.history1 = v.loop_history1;
                v.history2 = v.loop_history2;
            }
        }
    } else {
        v.playing = 0;
    }
    return sample;
}

void ax_produce_samples(AxVoice& v, const uint8_t* mem, float* out) {
    if (!v.src_on) {
        for (int i = 0; i < kAxFrameSamples; ++i) out[i] = float(ax_next_sample(v, mem));
        return;
    }
    constexpr float kPhaseScale = 1.0f / 65536.0f;
    for (int i = 0; i < kAxFrameSamples; ++i) {
        if (!v.cur_valid) {
            v.cur_sample = float(ax_next_sample(v, mem));
            v.cur_valid = 1;
        }
        out[i] = v.prev_sample + (float(v.phase) * kPhaseScale) * (v.cur_sample - v.prev_sample);
        v.phase += v.ratio;
        while (v.phase >= 0x10000) {
            v.phase -= 0x10000;
            v.prev_sample = v.cur_sample;
            v.cur_sample = float(ax_next_sample(v, mem));
        }
    }
}

void ax_apply_volume(AxVoice& v, float* samples) {
    float volume = v.volume;
    const float delta = v.volume_delta;
    for (int i = 0; i < kAxFrameSamples; ++i) {
        volume += delta;
        samples[i] *= volume;
    }
    v.volume = volume;
}

void ax_apply_filter(AxVoice& v, float* samples) {
    if (!v.lpf_on) return;
    float history = v.lpf_history;
    for (int i = 0; i < kAxFrameSamples; ++i) {
        history = samples[i] * v.lpf_a0 - history * v.lpf_b0;
        samples[i] = history;
    }
    v.lpf_history = history;
}

namespace {

void ramped_mix(AxMixPair& pair, const float* samples, float* channel, AxVoice& v, bool track_peak) {
    float volume = pair.volume;
    const float delta = pair.delta;
    if (track_peak) {
        float peak = v.peak;
        for (int i = 0; i < kAxFrameSamples; ++i) {
            volume += delta;
            const float c = samples[i] * volume;
            channel[i] += c;
            peak = std::max(peak, std::fabs(c));
        }
        v.peak = peak;
    } else {
        for (int i = 0; i < kAxFrameSamples; ++i) {
            volume += delta;
            channel[i] += samples[i] * volume;
        }
    }
    pair.volume = volume;
}

}  // namespace

void ax_mix_voice(AxVoice& v, const float* samples, float channels[6][kAxFrameSamples],
                  bool in_tv_list, bool track_peak) {
    bool tv = false;
    for (int c = 0; c < 6; ++c) {
        if (!ax_pair_active(v.tv_mix[c][0])) continue;
        tv = true;
        ramped_mix(v.tv_mix[c][0], samples, channels[c], v, track_peak);
    }
    if (tv || in_tv_list) return;
    for (int k = 0; k < 2; ++k) {
        if (ax_pair_active(v.drc_mix[k])) ramped_mix(v.drc_mix[k], samples, channels[k], v, track_peak);
    }
}

}  // namespace tnrx::os
