#include "os/audio/ax_render.h"

#include <algorithm>
#include <cmath>

#include "os/hle_trivial.h"
#include "runtime/ops_memory.h"

namespace tnrx::os {
namespace {

// The decoder for one format, inlined into the per-frame loops; the voice and guest
// memory never overlap (restrict), so the voice's fields stay in registers across the
// guest reads.
template <uint16_t Format>
[[gnu::always_inline]] inline int32_t next_sample(AxVoice& __restrict v, const uint8_t* __restrict mem) {
    if (!v.playing) return 0;
    uint32_t p = v.current_offset;
    const uint32_t d = v.data_address;
    int32_t sample = 0;
    uint32_t stop = v.end_offset;
    if constexpr (Format == kAxFormatAdpcm) {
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
        const int32_t x = std::clamp(int32_t(sum) >> 11, -32768, 32767);
        v.history2 = v.history1;
        v.history1 = x;
        sample = x;
        if ((v.end_offset & 0xE) == 0) stop = v.end_offset + 2;
    } else if constexpr (Format == kAxFormatPcm16) {
        const uint32_t a = d + 2 * p;
        if (a == 0xFFFFFFFFu) [[unlikely]]
            require_guest_range("AX voice sample", a, 2);
        sample = int16_t(tnrx::ops::load_u16(mem, a));
    } else if constexpr (Format == kAxFormatPcm8) {
        sample = int32_t(int8_t(mem[uint32_t(d + p)])) * 256;
    }
    if (p != stop) [[likely]] {
        v.current_offset = p + 1;
    } else if (v.loop) {
        v.current_offset = v.loop_offset;
        if constexpr (Format == kAxFormatAdpcm) {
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

// Any format other than the three: silence, with the position handling of PCM.
constexpr uint16_t kSilentFormat = 0xFFFF;

template <uint16_t Format>
void produce(AxVoice& __restrict v, const uint8_t* __restrict mem, float* __restrict out) {
    if (!v.src_on) {
        for (int i = 0; i < kAxFrameSamples; ++i) out[i] = float(next_sample<Format>(v, mem));
        return;
    }
    // Linear interpolation in 16.16. The source samples that the frame steps over are
    // decoded first, in the same order as one at a time, so the decoder runs without the
    // resampler's branches; seq[0] is prev_sample, seq[1] cur_sample, then the rest.
    // Output i lies at phase + i * ratio past seq[0]; phase stays below 0x10000 between
    // frames, so at most 1 + (0xFFFF + 96 * 8.0) >> 16 samples are taken.
    constexpr float kPhaseScale = 1.0f / 65536.0f;
    constexpr int kMaxSeq = 2 + int((0xFFFFull + uint64_t(kAxFrameSamples) * 0x80000) >> 16);
    float seq[kMaxSeq + 1];
    const uint64_t phase0 = v.phase & 0xFFFFu;
    const uint64_t ratio = std::min<uint32_t>(v.ratio, 0x80000u);
    const int steps = int((phase0 + uint64_t(kAxFrameSamples) * ratio) >> 16);
    seq[0] = v.prev_sample;
    seq[1] = v.cur_valid ? v.cur_sample : float(next_sample<Format>(v, mem));
    for (int k = 0; k < steps; ++k) seq[2 + k] = float(next_sample<Format>(v, mem));
    uint64_t position = phase0;
    for (int i = 0; i < kAxFrameSamples; ++i, position += ratio) {
        const size_t j = size_t(position >> 16);
        const float prev = seq[j];
        out[i] = prev + (float(uint32_t(position & 0xFFFF)) * kPhaseScale) * (seq[j + 1] - prev);
    }
    v.phase = uint32_t(position & 0xFFFF);
    v.prev_sample = seq[steps];
    v.cur_sample = seq[steps + 1];
    v.cur_valid = 1;
}

}  // namespace

int32_t ax_next_sample(AxVoice& v, const uint8_t* mem) {
    switch (v.format) {
        case kAxFormatAdpcm: return next_sample<kAxFormatAdpcm>(v, mem);
        case kAxFormatPcm16: return next_sample<kAxFormatPcm16>(v, mem);
        case kAxFormatPcm8: return next_sample<kAxFormatPcm8>(v, mem);
        default: return next_sample<kSilentFormat>(v, mem);
    }
}

void ax_produce_samples(AxVoice& v, const uint8_t* mem, float* out) {
    switch (v.format) {
        case kAxFormatAdpcm: produce<kAxFormatAdpcm>(v, mem, out); break;
        case kAxFormatPcm16: produce<kAxFormatPcm16>(v, mem, out); break;
        case kAxFormatPcm8: produce<kAxFormatPcm8>(v, mem, out); break;
        default: produce<kSilentFormat>(v, mem, out); break;
    }
}

void ax_apply_volume(AxVoice& v, float* samples) {
    float volume = v.volume;
    const float delta = v.volume_delta;
    if (delta == 0.0f) {
        // Adding zero leaves the volume as it is: no serial chain, the loop vectorises.
        for (int i = 0; i < kAxFrameSamples; ++i) samples[i] *= volume;
        return;
    }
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
    if (delta == 0.0f && !track_peak) {
        for (int i = 0; i < kAxFrameSamples; ++i) channel[i] += samples[i] * volume;
        return;
    }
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
