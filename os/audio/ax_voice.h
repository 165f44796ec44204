// The AX voice state shared by the snd_core handlers (guest threads) and the mixer (the
// audio thread): the 96 host voice records, the guest voice block, the voice lock and
// the frame callback. Everything in it except ax_running is guarded by ax_voice_mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/hle/module_state.h"

namespace tnrx::os {

inline constexpr int kAxVoiceCount = 96;
inline constexpr uint32_t kAxGuestVoiceSize = 88;
inline constexpr uint32_t kAxVoiceBlockSize = kAxVoiceCount * kAxGuestVoiceSize;  // 8448

// Sample formats of AxVoice::format; any other value plays silence.
inline constexpr uint16_t kAxFormatAdpcm = 0;
inline constexpr uint16_t kAxFormatPcm16 = 10;
inline constexpr uint16_t kAxFormatPcm8 = 25;

struct AxMixPair {
    float volume;
    float delta;
};

// One voice as the mixer sees it; ax_reset_voice gives the defaults written here.
struct AxVoice {
    uint8_t in_use = 0;
    uint8_t playing = 0;
    uint8_t loop = 0;
    uint16_t format = 0;
    uint16_t type = 0;
    uint32_t current_offset = 0;  // nibbles (ADPCM), samples (PCM16), bytes (PCM8)
    uint32_t loop_offset = 0;
    uint32_t end_offset = 0;
    uint32_t data_address = 0;
    int16_t adpcm_coefs[16] = {};
    uint16_t pred_scale = 0;
    uint16_t loop_pred_scale = 0;
    int32_t history1 = 0;
    int32_t history2 = 0;
    int32_t loop_history1 = 0;
    int32_t loop_history2 = 0;
    uint8_t src_on = 1;
    uint32_t ratio = 0x10000;  // 16.16
    uint32_t phase = 0;        // 16.16, below 0x10000 between frames
    float prev_sample = 0;
    float cur_sample = 0;
    uint8_t cur_valid = 0;
    float volume = 1.0f;
    float volume_delta = 0;
    uint8_t lpf_on = 0;
    float lpf_a0 = 1.0f;
    float lpf_b0 = 0;
    float lpf_history = 0;
    AxMixPair tv_mix[6][4] = {};  // [channel][bus], bus 0 main
    AxMixPair drc_mix[2] = {};    // GamePad main bus of channels 0 and 1
    float peak = 0;               // kept only with the voice log on
    uint32_t frames = 0;
};

struct AxVoiceState {
    AxVoice ax_voices[kAxVoiceCount];
    uint32_t ax_voice_block = 0;  // guest address of the 96 guest records; 0 before init
    std::recursive_mutex ax_voice_mutex;
    uint32_t ax_frame_callback = 0;  // guest function, 0 when none
    std::atomic<bool> ax_running{false};
};

// Process-wide, never renewed: the process's one audio thread mixes these voices, and AX is
// set up once per process (a test puts the voices back with ax_reset_voice).
extern constinit ModuleState<AxVoiceState> ax_voice_module;
inline AxVoiceState& ax_voice_state() { return ax_voice_module.get(); }

// True when a mix pair takes part in a mix: volume or delta not zero (NaN counts).
inline bool ax_pair_active(const AxMixPair& p) { return !(p.volume == 0.0f) || !(p.delta == 0.0f); }

// The index of the voice whose guest record holds guest address a, or -1.
int ax_voice_index(uint32_t guest_address);
// Guest address of voice i's record.
inline uint32_t ax_guest_voice(int i) {
    return ax_voice_state().ax_voice_block + kAxGuestVoiceSize * uint32_t(i);
}

// With ax_voice_mutex held: every field to its default, in_use as given.
void ax_reset_voice(int index, uint8_t in_use);
// With ax_voice_mutex held: copies playing and the offsets into the guest record.
void ax_mirror_guest_voice(int index, uint8_t* mem);

}  // namespace tnrx::os
