// The mixer: decoding (PCM16, PCM8, DSP-ADPCM with loops), resampling, the volume ramp,
// the TV and GamePad mixes and the downmix with its soft clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "os/audio/writers/dsp_adpcm_encoder.h"
#include "os/audio/ax_render.h"
#include "os/common/hle_trivial.h"
#include "tests/os/audio_fixture/ax_env.h"

namespace {

using namespace tnrx::test;
using tnrx::os::AxVoice;
using tnrx::os::kAxFrameSamples;

// Each test sets voices up through the guest-facing calls, mixes a frame and reads the result. A
// voice is named by its guest address, the handle that the snd_core calls, set_offsets and
// host_voice take.
class AxMix : public ::testing::Test {
protected:
    void SetUp() override { fresh_ax_voices(); }

    // Left uninitialised: the tests that expect 0.0f rely on the mixer writing every sample they
    // read, and a second mix() must replace the first frame, not add to it.
    float channels[6][kAxFrameSamples];
    void mix() { tnrx::os::ax_mix_voices(gmem(), channels, false); }
};

// The end offset is inclusive: with end 3 the samples at offsets 0 to 3 play, and the 5000 at
// offset 4 must not be heard. The rest of the frame is silence.
TEST_F(AxMix, Pcm16VoicePlaysToItsEndThenStops) {
    const int16_t data[] = {1000, -2000, 3000, -4000, 5000};
    // The cast keeps the two's complement bits, so -2000 is stored as 0xF830 and must come back
    // negative.
    for (int i = 0; i < 5; ++i) put_be16(kSamples + 2 * i, uint16_t(data[i]));
    const uint32_t v = acquire_voice();
    set_offsets(v, 10, false, 0, 3, 0, kSamples);
    // Source type 0 takes one source sample per output sample. With interpolation on, the first
    // output would be the previous sample, 0, and the data would come out one sample late.
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    // A mix entry is a channel and a gain in which 32768 stands for 1.0, so the samples can be
    // compared without scaling.
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    mix();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(channels[0][i], float(data[i])) << i;
    for (int i = 4; i < kAxFrameSamples; ++i) ASSERT_EQ(channels[0][i], 0.0f) << i;
    EXPECT_EQ(host_voice(v).playing, 0);
    EXPECT_EQ(get_be32(v + 4), 0u) << "the guest record shows the end";
    // The frame is counted although the voice stopped after 4 of its 96 samples.
    EXPECT_EQ(host_voice(v).frames, 1u);
}

TEST_F(AxMix, Pcm8AndUnknownFormats) {
    gmem()[kSamples] = 0x7F;
    gmem()[kSamples + 1] = 0x80;
    const uint32_t v8 = acquire_voice();
    set_offsets(v8, 25, false, 0, 1, 0, kSamples);
    // Both voices read the same nonzero bytes, so silence on channel 1 comes from the format and
    // not from the data.
    const uint32_t vx = acquire_voice();
    set_offsets(vx, 3, false, 0, 1, 0, kSamples);
    for (uint32_t v : {v8, vx}) {
        call_r3("snd_core.AXSetVoiceSrcType", v, 0);
        call_r3("snd_core.AXSetVoiceState", v, 1);
    }
    set_tv_mix(v8, {{0, 32768}});
    set_tv_mix(vx, {{1, 32768}});
    mix();
    // PCM8 is signed and scaled by 256 to the 16-bit range: 0x7F gives 32512 and 0x80 gives
    // -32768.
    EXPECT_EQ(channels[0][0], 127.0f * 256);
    EXPECT_EQ(channels[0][1], -128.0f * 256);
    EXPECT_EQ(channels[1][0], 0.0f) << "other formats play silence";
    EXPECT_EQ(host_voice(vx).playing, 0) << "and end like PCM";
}

// Nibble value at position p, chosen so that the order of the nibbles shows.
int nibble_value(uint32_t p) { return int(p % 7) + 1; }

// ADPCM frames with header 0 (predictor 0, scale 0) and coefficients 0: each sample is
// its nibble's value.
void put_adpcm_frames(uint32_t address, int frames) {
    // A frame is 8 bytes, or 16 nibble positions. Positions 0 and 1 are the header byte, which
    // leaves 14 samples.
    for (int f = 0; f < frames; ++f) {
        gmem()[address + 8 * f] = 0;
        for (uint32_t p = 2; p < 16; p += 2) {
            const uint32_t q = 16 * f + p;
            // The high nibble comes first: positions 2 and 3 hold 3 and 4, which makes the byte
            // 0x34. The values stay within 1 to 7, so none has the sign bit of a 4-bit number and
            // none looks like silence.
            gmem()[address + 8 * f + p / 2] = uint8_t(nibble_value(q) << 4 | nibble_value(q + 1));
        }
    }
}

TEST_F(AxMix, AdpcmSkipsFrameHeadersAndStopsAfterTheEndPosition) {
    // Four frames are written although the voice stops early in the third, so reading on past the
    // end would give nonzero samples.
    put_adpcm_frames(kSamples, 4);
    const uint32_t v = acquire_voice();
    // Offsets count nibbles here, headers included. Start 0 and end 32 both fall on a header, so
    // the first sample is at 2 and the last at 34: 14 + 14 + 1 = 29 samples.
    set_offsets(v, 0, false, 0, 32, 0, kSamples);
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    mix();
    std::vector<float> expected;
    for (uint32_t p = 2; p < 16; ++p) expected.push_back(float(nibble_value(p)));
    for (uint32_t p = 18; p < 32; ++p) expected.push_back(float(nibble_value(p)));
    expected.push_back(float(nibble_value(34)));  // end 32 & 0xE == 0: the stop is 34
    expected.resize(kAxFrameSamples, 0.0f);
    EXPECT_EQ(std::vector<float>(channels[0], channels[0] + kAxFrameSamples), expected);
    EXPECT_EQ(host_voice(v).playing, 0);
}

TEST_F(AxMix, AdpcmLoopTakesTheLoopContextOnlyForTypeZero) {
    // Coefficient pair 0 = (2048, 0): every sample repeats history 1 (all nibbles 0).
    for (uint32_t k = 0; k < 8; ++k) gmem()[kSamples + 0x100 + k] = 0;
    // Coefficients have 11 fractional bits, so 2048 is 1.0 and a zero nibble gives back history 1
    // unchanged.
    for (int k = 0; k < 16; ++k) put_be16(kRecords + 0x300 + 2 * k, k == 0 ? 2048 : 0);
    put_be16(kRecords + 0x322, 0);
    // History 1 starts at 100, the value both voices repeat until the loop; the loop record below
    // carries 500 so that a reload shows.
    put_be16(kRecords + 0x324, 100);
    put_be16(kRecords + 0x326, 0);
    put_be16(kRecords + 0x340, 0x05);  // loop header: predictor 0, scale 5
    put_be16(kRecords + 0x342, 500);
    put_be16(kRecords + 0x344, 0);
    for (uint16_t type : {0, 1}) {
        const uint32_t v = acquire_voice();
        // The loop goes back to position 2, past the header, so it does not pass over the header
        // byte again. Positions 2 to 15 give 14 samples per pass, which puts the first looped
        // sample at index 14.
        set_offsets(v, 0, true, 2, 15, 2, kSamples + 0x100);
        call_r3("snd_core.AXSetVoiceAdpcm", v, kRecords + 0x300);
        call_r3("snd_core.AXSetVoiceAdpcmLoop", v, kRecords + 0x340);
        call_r3("snd_core.AXSetVoiceType", v, type);
        call_r3("snd_core.AXSetVoiceSrcType", v, 0);
        // The type doubles as the channel number, so one mix shows both behaviours side by side.
        set_tv_mix(v, {{type, 32768}});
        call_r3("snd_core.AXSetVoiceState", v, 1);
    }
    mix();
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(channels[0][i], 100.0f) << i;
        EXPECT_EQ(channels[1][i], 100.0f) << i;
    }
    EXPECT_EQ(channels[0][14], 500.0f) << "type 0 reloads the histories at the loop";
    EXPECT_EQ(channels[1][14], 100.0f) << "type 1 keeps them";
    EXPECT_EQ(channels[0][95], 500.0f);
}

TEST_F(AxMix, HalfRatioInterpolatesAndConsumesEveryOtherOutputSample) {
    for (int i = 0; i < 100; ++i) put_be16(kSamples + 2 * i, uint16_t(1000 * (i + 1)));
    const uint32_t v = acquire_voice();
    set_offsets(v, 10, false, 0, 99, 0, kSamples);
    // Output starts at the previous sample, 0, with the first source sample already fetched as the
    // current one. The phase then gains 0.5 per output, giving 0, 500, 1000, 1500, and every
    // second step fetches a new sample.
    set_ratio(v, 0.5);
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    mix();
    EXPECT_EQ(channels[0][0], 0.0f);
    EXPECT_EQ(channels[0][1], 500.0f) << "halfway between the previous and current sample";
    EXPECT_EQ(channels[0][2], 1000.0f);
    EXPECT_EQ(channels[0][3], 1500.0f);
    EXPECT_EQ(host_voice(v).current_offset, 49u) << "1 + 96 / 2 source samples taken";
}

TEST_F(AxMix, VolumeRampRunsAcrossTheFrame) {
    for (int i = 0; i < 200; ++i) put_be16(kSamples + 2 * i, 1000);
    const uint32_t v = acquire_voice();
    set_offsets(v, 10, true, 0, 199, 0, kSamples);
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    put_be16(kRecords + 0x380, 0);
    // The second halfword is the change per sample, the first the starting volume. After 96
    // samples the volume is 9600 / 32768 = 0.29296875, which a float holds exactly, so EXPECT_EQ
    // is fine there.
    put_be16(kRecords + 0x382, 100);
    call_r3("snd_core.AXSetVoiceVe", v, kRecords + 0x380);
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    mix();
    EXPECT_EQ(host_voice(v).volume, 0.29296875f);
    // The step is added before the sample is scaled, so the first output uses 100 / 32768 and not
    // the starting 0.
    EXPECT_FLOAT_EQ(channels[0][0], 1000.0f * 100 / 32768) << "the first sample already ramps";
}

TEST_F(AxMix, LowPassFilterRecursion) {
    put_be16(kSamples, 1000);
    const uint32_t v = acquire_voice();
    // End offset 0 makes the input a single 1000 followed by silence. The second output is then
    // the filter's feedback alone, which shows that the filter keeps running after the data ends.
    set_offsets(v, 10, false, 0, 0, 0, kSamples);
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    put_be16(kRecords + 0x390, 1);
    put_be16(kRecords + 0x392, 0);
    put_be16(kRecords + 0x394, 16384);             // a0 ~ 0.5
    put_be16(kRecords + 0x396, uint16_t(-16384));  // b0 ~ -0.5: y = x a0 + y' 0.5
    call_r3("snd_core.AXSetVoiceLpf", v, kRecords + 0x390);
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    mix();
    // The coefficients are divided by 32767, not 32768, so a0 is about 0.500015 and the outputs
    // are about 500.015 and 250.015.
    const float a0 = float(16384 / 32767.0), b0 = float(-16384 / 32767.0);
    const float y0 = 1000 * a0;
    EXPECT_FLOAT_EQ(channels[0][0], y0);
    EXPECT_FLOAT_EQ(channels[0][1], -y0 * b0);
}

TEST_F(AxMix, GamePadOnlyVoiceIsHeardUnlessATvVoicePlaysTheSameData) {
    for (int i = 0; i < 200; ++i) put_be16(kSamples + 2 * i, 1000);
    // Both buffers hold the same values at different addresses, so the second mix shows that equal
    // contents do not count as the same data.
    for (int i = 0; i < 200; ++i) put_be16(kSamples + 0x1000 + 2 * i, 1000);
    const uint32_t drc = acquire_voice();
    set_offsets(drc, 10, true, 0, 199, 0, kSamples);
    call_r3("snd_core.AXSetVoiceSrcType", drc, 0);
    // The two gains are left and right: 1.0 puts 1000 on channel 0 and 0.5 puts 500 on channel 1.
    set_drc_mix(drc, 32768, 16384);
    call_r3("snd_core.AXSetVoiceState", drc, 1);
    mix();
    EXPECT_EQ(channels[0][10], 1000.0f);
    EXPECT_EQ(channels[1][10], 500.0f);

    const uint32_t tv = acquire_voice();
    set_offsets(tv, 10, true, 0, 199, 0, kSamples + 0x1000);
    call_r3("snd_core.AXSetVoiceSrcType", tv, 0);
    // The TV voice uses channel 2, so it cannot hide whether the GamePad voice is present on
    // channels 0 and 1.
    set_tv_mix(tv, {{2, 32768}});
    call_r3("snd_core.AXSetVoiceState", tv, 1);
    mix();
    EXPECT_EQ(channels[0][10], 1000.0f) << "different data: still heard";

    set_offsets(tv, 10, true, 0, 199, 0, kSamples);
    mix();
    EXPECT_EQ(channels[0][10], 0.0f) << "same data as a TV voice: the GamePad copy is dropped";
    EXPECT_EQ(channels[1][10], 0.0f);
    EXPECT_EQ(channels[2][10], 1000.0f);
}

TEST_F(AxMix, DownmixFoldsChannelsAndSoftClips) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Front channels are scaled by 0.8: 25000 gives 20000 untouched, while 40000 would give 32000
    // and is bent to 26185. Huge inputs level off at 32766 on either side, and NaN becomes 0.
    // Channel 5 adds nothing to the output.
    const struct {
        int channel;
        float value;
        int16_t left, right;
    } cases[] = {
        {0, 40000.0f, 26185, 0}, {0, -40000.0f, -26185, 0}, {1, 1000.0f, 0, 800},  {4, 1000.0f, 565, 565},
        {2, 1000.0f, 565, 0},    {3, 1000.0f, 0, 565},      {5, 30000.0f, 0, 0},   {0, 1e9f, 32766, 0},
        {0, nan, 0, 0},          {0, 25000.0f, 20000, 0},   {1, -1e9f, 0, -32766},
    };
    for (const auto& c : cases) {
        float ch[6][kAxFrameSamples] = {};
        for (int i = 0; i < kAxFrameSamples; ++i) ch[c.channel][i] = c.value;
        uint8_t out[tnrx::os::kAxFrameBytes];
        tnrx::os::ax_downmix(ch, out);
        // Bytes 380 to 383 are the last of the 96 stereo pairs, left before right, low byte first.
        // Checking there shows that the whole frame was converted.
        EXPECT_EQ(int16_t(out[380] | out[381] << 8), c.left) << c.channel << " " << c.value;
        EXPECT_EQ(int16_t(out[382] | out[383] << 8), c.right) << c.channel << " " << c.value;
    }
}

// Each voice alone would give 16000, below the bend, so clipping before the sum would give 32000.
// The 26185 shows that voices are summed first.
TEST_F(AxMix, TwoVoicesSummingTo40000OnChannelZeroComeOutAs26185) {
    for (int i = 0; i < 200; ++i) put_be16(kSamples + 2 * i, 20000);
    for (int k = 0; k < 2; ++k) {
        const uint32_t v = acquire_voice();
        set_offsets(v, 10, true, 0, 199, 0, kSamples);
        call_r3("snd_core.AXSetVoiceSrcType", v, 0);
        set_tv_mix(v, {{0, 32768}});
        call_r3("snd_core.AXSetVoiceState", v, 1);
    }
    const std::vector<int16_t> out = mix_frames(1);
    // The output is interleaved, so indices 20 and 21 are the left and right of pair 10.
    EXPECT_EQ(out[20], 26185);
    EXPECT_EQ(out[21], 0);
}

TEST_F(AxMix, RatioHalfHalvesThePitch) {
    put_pcm16_sine(kSamples, 32 * 400, 32.0, 12000);  // 1 kHz at 32 kHz
    for (double ratio : {1.0, 0.5}) {
        const uint32_t v = acquire_voice();
        set_offsets(v, 10, true, 0, 32 * 400 - 1, 0, kSamples);
        set_ratio(v, ratio);
        set_tv_mix(v, {{0, 32768}, {1, 32768}});
        call_r3("snd_core.AXSetVoiceState", v, 1);
        // At ratio 1.0 the 64 frames take about 6144 of the 12800 stored samples, so the loop is
        // not reached during the measurement.
        const std::vector<int16_t> out = mix_frames(64);
        EXPECT_NEAR(measured_frequency(out, 0), 1000.0 * ratio, 2.0) << ratio;
        // The voice loops and would go on sounding, so it must be gone before the next ratio is
        // measured.
        call_r3("snd_core.AXFreeVoice", v);
    }
}

TEST_F(AxMix, AdpcmSineDecodesWithin30DbOfItsSource) {
    std::vector<int16_t> source(14 * 700);  // 9800 samples of 1 kHz
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = int16_t(std::lround(10000 * std::sin(2 * M_PI * double(i) / 32.0)));
    }
    const tnrx::os::AdpcmEncoding enc = tnrx::os::encode_adpcm(source);
    for (size_t k = 0; k < enc.bytes.size(); ++k) gmem()[kSamples + k] = enc.bytes[k];
    for (int k = 0; k < 16; ++k) put_be16(kRecords + 0x300 + 2 * k, uint16_t(enc.coefs[k]));
    put_be16(kRecords + 0x322, 0);
    put_be16(kRecords + 0x324, 0);
    put_be16(kRecords + 0x326, 0);

    const uint32_t v = acquire_voice();
    const uint32_t nibbles = uint32_t(enc.bytes.size() * 2);
    // The end is the last nibble of the data, since the end position itself is played.
    set_offsets(v, 0, false, 0, nibbles - 1, 0, kSamples);
    call_r3("snd_core.AXSetVoiceAdpcm", v, kRecords + 0x300);
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    std::vector<float> decoded;
    // 9800 samples need 103 frames, 9888 samples, so the last frame runs past the source. That is
    // why the voice must have stopped by the final check.
    while (decoded.size() < source.size()) {
        mix();
        decoded.insert(decoded.end(), channels[0], channels[0] + kAxFrameSamples);
    }
    double signal = 0, noise = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        signal += double(source[i]) * source[i];
        noise += (decoded[i] - source[i]) * (decoded[i] - source[i]);
    }
    // The lower bound on the noise avoids a division by zero for a perfect decode. 30 dB allows
    // the noise a thousandth of the signal's power.
    const double snr = 10 * std::log10(signal / std::max(noise, 1e-9));
    EXPECT_GE(snr, 30.0);
    EXPECT_EQ(host_voice(v).playing, 0);
}

// The frame loops decode runs of samples at once; they must give exactly what one
// ax_next_sample call per source sample and the plain 16.16 interpolation give, for
// every format, loop and end position, ratio and starting phase.
TEST_F(AxMix, FrameProductionMatchesOneSampleAtATime) {
    // The fixed seed gives the same rounds on every run. An added or moved rng() call changes all
    // the cases after it.
    std::mt19937 rng(18);
    for (uint32_t k = 0; k < 0x4000; ++k) gmem()[kSamples + k] = uint8_t(rng());
    const uint16_t formats[] = {0, 10, 25, 7};
    for (int round = 0; round < 400; ++round) {
        AxVoice v{};
        v.in_use = v.playing = 1;
        v.format = formats[rng() % 4];
        v.loop = rng() % 2;
        v.type = rng() % 2;
        v.data_address = kSamples + rng() % 64;
        v.current_offset = rng() % 200;
        v.end_offset = v.current_offset + rng() % 300;
        if (rng() % 8 == 0) v.end_offset = rng() % 200;  // already past its end
        v.loop_offset = rng() % 100;
        for (int16_t& c : v.adpcm_coefs) c = int16_t(int(rng() % 4096) - 2048);
        // Below 0x80 the high nibble, the predictor, is 0 to 7 and picks one of the eight
        // coefficient pairs. Headers met in the random data have no such limit.
        v.pred_scale = uint16_t(rng() % 0x80);
        v.loop_pred_scale = uint16_t(rng() % 0x80);
        v.history1 = int(rng() % 2000) - 1000;
        v.loop_history1 = int(rng() % 2000) - 1000;
        v.src_on = rng() % 4 != 0;
        // 16.16 fixed point from 0 to 8.0 inclusive. At 0 the phase never advances and no further
        // source sample is taken.
        v.ratio = rng() % 0x80001;
        v.phase = rng() % 0x10000;
        v.cur_valid = rng() % 2;
        v.cur_sample = float(int(rng() % 1000));
        v.prev_sample = float(int(rng() % 1000));

        // Both copies keep their state through three frames, so an error in what is carried over
        // shows in a later frame.
        AxVoice ref = v;
        float expected[kAxFrameSamples];
        for (int f = 0; f < 3; ++f) {
            for (int i = 0; i < kAxFrameSamples; ++i) {
                if (!ref.src_on) {
                    expected[i] = float(tnrx::os::ax_next_sample(ref, gmem()));
                    continue;
                }
                if (!ref.cur_valid) {
                    ref.cur_sample = float(tnrx::os::ax_next_sample(ref, gmem()));
                    ref.cur_valid = 1;
                }
                // The comparison is exact, so the order of these float operations matters; an
                // equal formula written differently could round differently.
                expected[i] = ref.prev_sample +
                              (float(ref.phase) * (1.0f / 65536)) * (ref.cur_sample - ref.prev_sample);
                ref.phase += ref.ratio;
                // One step can cross several source samples: phase 0x8000 plus ratio 0x28000 is
                // 0x30000, so three are fetched and the phase returns to 0.
                while (ref.phase >= 0x10000) {
                    ref.phase -= 0x10000;
                    ref.prev_sample = ref.cur_sample;
                    ref.cur_sample = float(tnrx::os::ax_next_sample(ref, gmem()));
                }
            }
            float got[kAxFrameSamples];
            tnrx::os::ax_produce_samples(v, gmem(), got);
            ASSERT_EQ(std::vector<float>(got, got + kAxFrameSamples),
                      std::vector<float>(expected, expected + kAxFrameSamples))
                << "round " << round << " frame " << f << " format " << v.format;
            // The state is compared as well, because a frame can sound right while the position or
            // the histories are already wrong for the next one.
            ASSERT_EQ(v.current_offset, ref.current_offset) << round;
            ASSERT_EQ(v.history1, ref.history1) << round;
            ASSERT_EQ(v.history2, ref.history2) << round;
            ASSERT_EQ(v.pred_scale, ref.pred_scale) << round;
            ASSERT_EQ(v.playing, ref.playing) << round;
            ASSERT_EQ(v.phase, ref.phase) << round;
        }
    }
}

// The decoder's 16-bit limits where a wrong bound would show: a sum of exactly 2^26 is
// 32768 before the limit, and -2^26 - 1 is -32769; the frame loop and one sample at a
// time agree on each.
TEST_F(AxMix, AdpcmLimitsAtTheirExactBounds) {
    struct Case {
        int16_t c0, c1;
        int32_t h1, h2, first;
    };
    // The sum is c0 * h1 + c1 * h2 + 1024, shifted down by 11 bits. In the first case 67106816 +
    // 1024 + 1024 = 2^26, which shifts to 32768 and is cut to 32767; one less in h2 gives 32767
    // without the limit.
    const Case cases[] = {
        {2048, 1, 32767, 1024, 32767},     // 2^26: limited
        {2048, 1, 32767, 1023, 32767},     // 2^26 - 1: 32767 as it is
        {2048, -1, -32768, 1025, -32768},  // -2^26 - 1: limited
        {2048, -1, -32768, 1024, -32768},  // -2^26: -32768 as it is
        {2048, 0, 32766, 0, 32766},        // inside: rounded down
    };
    for (uint32_t k = 0; k < 64; ++k) gmem()[kSamples + k] = 0;  // nibbles 0, scale 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        AxVoice v{};
        v.in_use = v.playing = 1;
        v.format = 0;
        v.src_on = 0;
        v.data_address = kSamples;
        // Position 2 is the first sample after the header, so the zero-initialised pred_scale
        // selects coefficient pair 0.
        v.current_offset = 2;
        v.end_offset = 100;
        v.adpcm_coefs[0] = c.c0;
        v.adpcm_coefs[1] = c.c1;
        v.history1 = c.h1;
        v.history2 = c.h2;
        // Copied before the frame is produced, which moves v's position and histories on.
        AxVoice one = v;
        float got[kAxFrameSamples];
        tnrx::os::ax_produce_samples(v, gmem(), got);
        EXPECT_EQ(got[0], float(c.first));
        EXPECT_EQ(tnrx::os::ax_next_sample(one, gmem()), c.first);
    }
}

using AxMixDeathTest = AxMix;

TEST_F(AxMixDeathTest, Pcm16SampleStraddlingTheAddressSpaceEndIsAGuestMemoryFault) {
    // This style runs the test afresh in a new process instead of continuing from a fork, so the
    // voice setup is repeated in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t v = acquire_voice();
    // data + 2 * offset wraps to 0xFFFFFFFF: the sample's second byte would lie past 4 GB.
    set_offsets(v, 10, false, 0, 10, 0x7FFFFFFF, 0x00000001);
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    set_tv_mix(v, {{0, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    // The fault ends the process with code 3, so mix() runs in the child, and the message is
    // matched against its standard error.
    EXPECT_EXIT(mix(), ::testing::ExitedWithCode(3), "guest memory fault: AX voice sample");
}

}  // namespace
