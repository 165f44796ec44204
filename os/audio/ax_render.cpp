#include "os/audio/ax_render.h"

#include <algorithm>
#include <cmath>

#include "os/common/hle_trivial.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::os {
namespace {

// The decoding state of one voice as plain locals: the per-frame loops keep it in
// registers (a reference to the voice record would make every history a store and a
// reload in the decoder's dependency chain).
struct Source {
    uint32_t current_offset, loop_offset, end_offset, data_address;
    int32_t history1, history2, loop_history1, loop_history2;
    uint16_t pred_scale, loop_pred_scale, type;
    uint8_t playing, loop;
    const int16_t* coefs;

    explicit Source(const AxVoice& v)
        : current_offset(v.current_offset),
          loop_offset(v.loop_offset),
          end_offset(v.end_offset),
          data_address(v.data_address),
          history1(v.history1),
          history2(v.history2),
          loop_history1(v.loop_history1),
          loop_history2(v.loop_history2),
          pred_scale(v.pred_scale),
          loop_pred_scale(v.loop_pred_scale),
          type(v.type),
          playing(v.playing),
          loop(v.loop),
          coefs(v.adpcm_coefs) {}
    void store(AxVoice& v) const {
        v.current_offset = current_offset;
        v.history1 = history1;
        v.history2 = history2;
        v.pred_scale = pred_scale;
        v.playing = playing;
    }
};

// sum >> 11 limited to -32768 ... 32767. Both limits test sum itself, beside the shift, and
// select without a branch: the limits are hit often in loud sound, and this is the one
// serial chain from one DSP-ADPCM sample to the next. sum >> 11 > 32767 exactly when
// sum >= 2^26, and < -32768 exactly when sum < -2^26.
[[gnu::always_inline]] inline int32_t adpcm_limit(int32_t sum) {
    int32_t x = sum >> 11;
#if defined(__x86_64__)
    asm("cmpl $0x3FFFFFF, %[sum]\n\t"
        "cmovg %[high], %[x]\n\t"
        "cmpl $-0x4000000, %[sum]\n\t"
        "cmovl %[low], %[x]"
        : [x] "+&r"(x)
        : [sum] "r"(sum), [high] "r"(32767), [low] "r"(-32768)
        : "cc");
#else
    x = sum > 0x3FFFFFF ? 32767 : sum < -0x4000000 ? -32768 : x;
#endif
    return x;
}

// The decoder for one format, inlined into the per-frame loops.
template <uint16_t Format>
[[gnu::always_inline]] inline int32_t next_sample(Source& v, const uint8_t* mem) {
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
        const uint32_t sum = uint32_t(int32_t(v.coefs[2 * i]) * v.history1) +
                             uint32_t(int32_t(v.coefs[2 * i + 1]) * v.history2) + (uint32_t(n * 2048) << s) +
                             1024u;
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

// count source samples in order, exactly as count calls of next_sample would give them,
// with runs inside one ADPCM frame or before a PCM16 voice's stop position decoded in a
// tight loop (no header, stop or end checks per sample).
template <uint16_t Format>
void decode_run(Source& v, const uint8_t* mem, float* dst, int count) {
    int k = 0;
    while (k < count) {
        const uint32_t p = v.current_offset;
        if constexpr (Format == kAxFormatAdpcm) {
            const uint32_t stop = (v.end_offset & 0xE) == 0 ? v.end_offset + 2 : v.end_offset;
            if (v.playing && (p & 0xF) != 0 && p != stop) {
                // Positions p up to the frame's last nibble, short of the stop position.
                uint32_t last = p | 0xF;
                if (stop > p && stop <= last) last = stop - 1;
                const int n = int(std::min<uint32_t>(last - p + 1, uint32_t(count - k)));
                const uint32_t d = v.data_address;
                const int i = (v.pred_scale >> 4) & 7;
                const int scale = v.pred_scale & 0xF;
                const uint32_t c0 = uint32_t(int32_t(v.coefs[2 * i])),
                               c1 = uint32_t(int32_t(v.coefs[2 * i + 1]));
                int32_t h1 = v.history1, h2 = v.history2;
                for (uint32_t q = p; q < p + uint32_t(n); ++q) {
                    // The even nibble is the high half: shifting the odd one up makes both the top.
                    const uint8_t byte = uint8_t(mem[uint32_t(d + q / 2)] << ((q & 1) * 4));
                    const int32_t nib = int32_t(int8_t(byte)) >> 4;
                    // Everything but c0 x h1 is known a sample early, so the chain from one
                    // sample to the next is a multiply, an add, a shift and the limits. The
                    // 32-bit wrapping sum is the same in any order.
                    const uint32_t rest = c1 * uint32_t(h2) + (uint32_t(nib * 2048) << scale) + 1024u;
                    const int32_t x = adpcm_limit(int32_t(c0 * uint32_t(h1) + rest));
                    h2 = h1;
                    h1 = x;
                    dst[k++] = float(x);
                }
                v.history1 = h1;
                v.history2 = h2;
                v.current_offset = p + uint32_t(n);
                continue;
            }
        } else if constexpr (Format == kAxFormatPcm16) {
            const uint32_t stop = v.end_offset;
            const uint32_t a = v.data_address + 2 * p;
            if (v.playing && stop > p) {
                // Samples p up to the one before the stop, inside the 4 GB space.
                const uint32_t n = std::min<uint32_t>(stop - p, uint32_t(count - k));
                if (uint64_t(a) + 2 * uint64_t(n) <= (uint64_t(1) << 32)) {
                    for (uint32_t q = 0; q < n; ++q)
                        dst[k++] = float(int16_t(tnrx::ops::load_u16(mem, a + 2 * q)));
                    v.current_offset = p + n;
                    continue;
                }
            }
        }
        dst[k++] = float(next_sample<Format>(v, mem));
    }
}

// Any format other than the three: silence, with the position handling of PCM.
constexpr uint16_t kSilentFormat = 0xFFFF;

template <uint16_t Format>
void produce(AxVoice& voice, const uint8_t* mem, float* out) {
    Source v(voice);
    if (!voice.src_on) {
        decode_run<Format>(v, mem, out, kAxFrameSamples);
        v.store(voice);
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
    const uint64_t phase0 = voice.phase & 0xFFFFu;
    const uint64_t ratio = std::min<uint32_t>(voice.ratio, 0x80000u);
    const int steps = int((phase0 + uint64_t(kAxFrameSamples) * ratio) >> 16);
    seq[0] = voice.prev_sample;
    seq[1] = voice.cur_valid ? voice.cur_sample : float(next_sample<Format>(v, mem));
    decode_run<Format>(v, mem, seq + 2, steps);
    v.store(voice);
    uint64_t position = phase0;
    for (int i = 0; i < kAxFrameSamples; ++i, position += ratio) {
        const size_t j = size_t(position >> 16);
        const float prev = seq[j];
        out[i] = prev + (float(uint32_t(position & 0xFFFF)) * kPhaseScale) * (seq[j + 1] - prev);
    }
    voice.phase = uint32_t(position & 0xFFFF);
    voice.prev_sample = seq[steps];
    voice.cur_sample = seq[steps + 1];
    voice.cur_valid = 1;
}

template <uint16_t Format>
int32_t next_sample_of(AxVoice& voice, const uint8_t* mem) {
    Source v(voice);
    const int32_t sample = next_sample<Format>(v, mem);
    v.store(voice);
    return sample;
}

}  // namespace

int32_t ax_next_sample(AxVoice& v, const uint8_t* mem) {
    switch (v.format) {
        case kAxFormatAdpcm: return next_sample_of<kAxFormatAdpcm>(v, mem);
        case kAxFormatPcm16: return next_sample_of<kAxFormatPcm16>(v, mem);
        case kAxFormatPcm8: return next_sample_of<kAxFormatPcm8>(v, mem);
        default: return next_sample_of<kSilentFormat>(v, mem);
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

void ax_apply_volume(AxVoice& v, float* __restrict samples) {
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

// samples and channel never overlap (restrict lets the plain mix vectorise).
void ramped_mix(AxMixPair& pair, const float* __restrict samples, float* __restrict channel, AxVoice& v,
                bool track_peak) {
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

void ax_mix_voice(AxVoice& v, const float* samples, float channels[6][kAxFrameSamples], bool in_tv_list,
                  bool track_peak) {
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
