// AX test set-up: the coreinit test memory plus the audio thread's callback stack, AX
// initialised once per test process (the output tests, which set the environment that
// init_ax_audio reads before calling ax_env, run alone in a process of their own,
// tests/fixtures/own_process.h), the voice state as initialisation leaves it, and helpers
// that drive voices through the registered handlers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/audio/ax_mix.h"
#include "os/audio/ax_output.h"
#include "os/audio/ax_thread.h"
#include "os/audio/ax_voice.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

namespace tnrx::test {

inline constexpr uint32_t kSamples = kScratch + 0x10000;  // voice sample data
inline constexpr uint32_t kRecords = kScratch + 0x1000;   // records handed to handlers

// At the end of the test program, before static objects are destroyed, the audio thread
// a test left running is ended.
struct AxMixerEnd : ::testing::Environment {
    void TearDown() override { tnrx::os::ax_end_mixer(); }
};
inline ::testing::Environment* const ax_mixer_end = ::testing::AddGlobalTestEnvironment(new AxMixerEnd);

inline void ax_env(bool windowed = false) {
    static bool done = [windowed] {
        guest_env().commit_guest_range(0x63F00000, 0x100000);  // the callback's stack
        tnrx::os::init_ax_audio(hle_state(), windowed);
        return true;
    }();
    (void)done;
}

// The voice state as AX initialisation leaves it, whatever a test before left: no audio
// thread, every voice free with its defaults, the guest voice block zero, no frame callback.
inline void fresh_ax_voices() {
    ax_env();
    tnrx::os::ax_end_mixer();
    tnrx::os::AxVoiceState& ax = tnrx::os::ax_voice_state();
    std::lock_guard lock(ax.ax_voice_mutex);
    for (int i = 0; i < tnrx::os::kAxVoiceCount; ++i) tnrx::os::ax_reset_voice(i, 0);
    std::memset(gmem() + ax.ax_voice_block, 0, tnrx::os::kAxVoiceBlockSize);
    ax.ax_frame_callback = 0;
}

inline uint32_t call_r3(const char* name, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r5 = 0,
                        uint32_t r6 = 0) {
    return HleCall{}(name, r3, r4, r5, r6);
}

inline void put_be16(uint32_t address, uint16_t v) {
    gmem()[address] = uint8_t(v >> 8);
    gmem()[address + 1] = uint8_t(v);
}
inline uint16_t get_be16(uint32_t address) { return uint16_t(gmem()[address] << 8 | gmem()[address + 1]); }

inline uint32_t acquire_voice() { return call_r3("snd_core.AXAcquireVoice", 31, 0, 0); }

inline void set_offsets(uint32_t voice, uint16_t format, bool loop, uint32_t loop_offset, uint32_t end,
                        uint32_t current, uint32_t data) {
    put_be16(kRecords, format);
    put_be16(kRecords + 2, loop ? 1 : 0);
    put_be32(kRecords + 4, loop_offset);
    put_be32(kRecords + 8, end);
    put_be32(kRecords + 12, current);
    put_be32(kRecords + 16, data);
    call_r3("snd_core.AXSetVoiceOffsets", voice, kRecords);
}

// Main-bus TV mix: volume (32768 = 1.0) on the listed channels, others 0.
inline void set_tv_mix(uint32_t voice, std::vector<std::pair<int, uint16_t>> channels) {
    for (uint32_t k = 0; k < 96; ++k) gmem()[kRecords + 0x100 + k] = 0;
    for (auto [c, volume] : channels) put_be16(kRecords + 0x100 + 16 * c, volume);
    call_r3("snd_core.AXSetVoiceDeviceMix", voice, 0, 0, kRecords + 0x100);
}
inline void set_drc_mix(uint32_t voice, uint16_t left, uint16_t right) {
    for (uint32_t k = 0; k < 0x20; ++k) gmem()[kRecords + 0x200 + k] = 0;
    put_be16(kRecords + 0x200, left);
    put_be16(kRecords + 0x210, right);
    call_r3("snd_core.AXSetVoiceDeviceMix", voice, 1, 0, kRecords + 0x200);
}

inline void set_ratio(uint32_t voice, double ratio) {
    GuestContext ctx{};
    ctx.r[3] = voice;
    ctx.f[1].ps0 = ratio;
    call_hle("snd_core.AXSetVoiceSrcRatio", ctx);
}

inline tnrx::os::AxVoice& host_voice(uint32_t voice) {
    return tnrx::os::ax_voice_state().ax_voices[tnrx::os::ax_voice_index(voice)];
}

// A PCM16 sine (big-endian) at address: `count` samples, `period` samples per cycle.
inline void put_pcm16_sine(uint32_t address, int count, double period, double amplitude) {
    for (int i = 0; i < count; ++i) {
        put_be16(address + 2 * i,
                 uint16_t(int16_t(std::lround(amplitude * std::sin(2 * M_PI * i / period)))));
    }
}

// Mixes `frames` frames through the mixer and downmix; returns the s16 stereo samples.
inline std::vector<int16_t> mix_frames(int frames) {
    std::vector<int16_t> out;
    float channels[6][tnrx::os::kAxFrameSamples];
    uint8_t bytes[tnrx::os::kAxFrameBytes];
    for (int f = 0; f < frames; ++f) {
        tnrx::os::ax_mix_voices(gmem(), channels, false);
        tnrx::os::ax_downmix(channels, bytes);
        for (int i = 0; i < tnrx::os::kAxFrameBytes; i += 2)
            out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    }
    return out;
}

// Frequency of one channel (0 left, 1 right) of interleaved stereo at 32000 Hz, from its
// rising zero crossings.
inline double measured_frequency(const std::vector<int16_t>& stereo, int channel) {
    int first = -1, last = -1, crossings = 0;
    const int n = int(stereo.size() / 2);
    for (int i = 1; i < n; ++i) {
        if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) {
            if (first < 0) first = i;
            else ++crossings;
            last = i;
        }
    }
    if (crossings == 0) return 0;
    return 32000.0 * crossings / double(last - first);
}

inline std::string read_file(const std::string& path) {
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
        std::fclose(f);
    }
    return data;
}
inline uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

}  // namespace tnrx::test
