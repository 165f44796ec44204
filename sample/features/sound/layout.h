// The sound feature (slot 3): a short PCM16 tone on the left channel, then a looping
// DSP-ADPCM voice on the right, played through AX; the game's frame callback counts the
// audio frames and releases the entry through an event; then both voices are stopped.
#pragma once

#include <cstdint>

#include "sample/sample_layout.h"

namespace tnrx::sample::sound_feature {

constexpr uint32_t kText = feature_text(kSlotSound);
constexpr uint32_t kEntry = kText;              // the feature's entry
constexpr uint32_t kLoopPhase = kText + 0x200;  // starts the looping voice and waits
constexpr uint32_t kCallback = kText + 0x400;   // the AX frame callback, on the audio thread

constexpr uint32_t kRodata = feature_rodata(kSlotSound);
constexpr uint32_t kReportFormat = kRodata + 0x000;
constexpr uint32_t kStoppedFormat = kRodata + 0x040;
constexpr uint32_t kAdpcmRecord = kRodata + 0x080;      // coefficients, header, histories
constexpr uint32_t kAdpcmLoopRecord = kRodata + 0x0C0;  // header and histories at the loop
constexpr uint32_t kMixLeft = kRodata + 0x100;          // TV mix: channel 0, main bus, 1.0
constexpr uint32_t kMixRight = kRodata + 0x180;         // TV mix: channel 1, main bus, 1.0
constexpr uint32_t kAdpcmData = kRodata + 0x200;        // 16 frames of 8 bytes
constexpr uint32_t kToneData = kRodata + 0x400;         // big-endian PCM16 samples
constexpr SampleString kSoundStrings[] = {
    {kReportFormat - kRodataBase, "sample: sound tone playing %d, adpcm playing %d\n"},
    {kStoppedFormat - kRodataBase, "sample: sound stopped, adpcm playing %d\n"},
};

// The voices' offsets records (.data: their sample addresses are relocated words).
constexpr uint32_t kData = feature_data(kSlotSound);
constexpr uint32_t kToneOffsets = kData + 0x00;
constexpr uint32_t kAdpcmOffsets = kData + 0x20;

constexpr uint32_t kBss = feature_bss(kSlotSound);
constexpr uint32_t kEvent = kBss + 0x000;  // OSEvent (auto-reset)
constexpr uint32_t kFrameCount = kBss + 0x100;
constexpr uint32_t kToneVoice = kBss + 0x104;
constexpr uint32_t kAdpcmVoice = kBss + 0x108;

// The tone: 1 kHz at 32 kHz, 100 periods, played once (about 33 frames of 3 ms).
constexpr int kTonePeriod = 32;
constexpr int kToneSamples = 100 * kTonePeriod;
constexpr int kToneAmplitude = 12000;
// The loop: 4 periods of 56 samples (571.4 Hz) in 16 DSP-ADPCM frames of 14 samples.
constexpr int kLoopPeriod = 56;
constexpr int kLoopSamples = 4 * kLoopPeriod;
constexpr int kLoopAmplitude = 8000;
constexpr uint32_t kLoopStartNibble = 2;  // the first sample of the first frame
constexpr uint32_t kLoopEndNibble = 16 * (kLoopSamples / 14) - 1;

// The callback signals after frame kToneFrames (the tone has ended) and kEndFrames.
constexpr int32_t kToneFrames = 40;
constexpr int32_t kEndFrames = 140;

}  // namespace tnrx::sample::sound_feature

#define TNRX_SAMPLE_FUNCTIONS_sound(X) X(02e88000) X(02e88200) X(02e88400)
