// The sound feature's instructions, sample data, records and entry (the translation in
// translation.cpp carries out the same instructions).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "os/audio/writers/dsp_adpcm_encoder.h"
#include "sample/features/sound/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {
namespace {

using namespace sound_feature;

void put16(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    bytes[at] = uint8_t(uint32_t(value) >> 8);
    bytes[at + 1] = uint8_t(value);
}

std::vector<int16_t> sine(int count, int period, int amplitude) {
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        s[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
    }
    return s;
}

void add_sound_data(SampleImage& image) {
    std::vector<uint8_t> tone(2 * kToneSamples);
    const std::vector<int16_t> tone_samples = sine(kToneSamples, kTonePeriod, kToneAmplitude);
    for (size_t i = 0; i < tone_samples.size(); ++i) put16(tone, 2 * i, tone_samples[i]);
    image.bytes(kToneData, tone.data(), tone.size());

    // Encoded from zero histories, the loop context, so that every pass decodes alike.
    const tnrx::os::AdpcmEncoding adpcm =
        tnrx::os::encode_adpcm(sine(kLoopSamples, kLoopPeriod, kLoopAmplitude));
    image.bytes(kAdpcmData, adpcm.bytes.data(), adpcm.bytes.size());
    std::vector<uint8_t> record(0x28, 0);
    for (int k = 0; k < 16; ++k) put16(record, 2 * size_t(k), adpcm.coefs[k]);
    put16(record, 0x22, adpcm.bytes[0]);  // the first frame's header; both histories 0
    image.bytes(kAdpcmRecord, record.data(), record.size());
    std::vector<uint8_t> loop(6, 0);
    put16(loop, 0, adpcm.bytes[0]);
    image.bytes(kAdpcmLoopRecord, loop.data(), loop.size());

    std::vector<uint8_t> mix(96, 0);
    put16(mix, 0x00, 0x8000);  // channel 0, bus 0: volume 1.0
    image.bytes(kMixLeft, mix.data(), mix.size());
    std::fill(mix.begin(), mix.end(), 0);
    put16(mix, 0x10, 0x8000);  // channel 1, bus 0
    image.bytes(kMixRight, mix.data(), mix.size());

    // Offsets records: format and loop flag, loop offset, end offset, current offset, data.
    image.data_word(kToneOffsets + 0x00, 10u << 16 | 0);
    image.data_word(kToneOffsets + 0x04, 0);
    image.data_word(kToneOffsets + 0x08, kToneSamples - 1);
    image.data_word(kToneOffsets + 0x0C, 0);
    image.data_pointer(kToneOffsets + 0x10, "rodata", kToneData);
    image.data_word(kAdpcmOffsets + 0x00, 0u << 16 | 1);
    image.data_word(kAdpcmOffsets + 0x04, kLoopStartNibble);
    image.data_word(kAdpcmOffsets + 0x08, kLoopEndNibble);
    image.data_word(kAdpcmOffsets + 0x0C, 0);
    image.data_pointer(kAdpcmOffsets + 0x10, "rodata", kAdpcmData);
}

}  // namespace

void add_sample_sound(SampleImage& image) {
    using namespace ppc;
    for (const SampleString& s : kSoundStrings) image.string(kRodataBase + s.offset, s.text);
    add_sound_data(image);

    // entry: the tone, a wait of kToneFrames frames, the loop phase, a report, then both
    // voices stopped and freed and the engine stopped
    const uint32_t e = kEntry;
    // save the return address and open a frame
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -16, 1));
    // start the engine and the event that the frame callback signals
    image.call_import(e + 0x0C, "snd_core.AXInit");
    image.load_address(e + 0x10, 3, "bss", kEvent);
    image.add(e + 0x18, li(4, 0));
    image.add(e + 0x1C, li(5, 1));
    image.call_import(e + 0x20, "coreinit.OSInitEvent");
    // the tone: a PCM16 voice on the left channel, played once
    image.add(e + 0x24, li(3, 0));
    image.add(e + 0x28, li(4, 0));
    image.add(e + 0x2C, li(5, 0));
    image.call_import(e + 0x30, "snd_core.AXAcquireVoice");
    image.load_address(e + 0x34, 9, "bss", kToneVoice);
    image.add(e + 0x3C, stw(3, 0, 9));
    image.load_address(e + 0x40, 4, "data", kToneOffsets);
    image.call_import(e + 0x48, "snd_core.AXSetVoiceOffsets");
    image.load_word(e + 0x4C, 3, "bss", kToneVoice);
    image.add(e + 0x54, li(4, 0));
    image.add(e + 0x58, li(5, 0));
    image.load_address(e + 0x5C, 6, "rodata", kMixLeft);
    image.call_import(e + 0x64, "snd_core.AXSetVoiceDeviceMix");
    image.load_word(e + 0x68, 3, "bss", kToneVoice);
    image.add(e + 0x70, li(4, 1));
    image.call_import(e + 0x74, "snd_core.AXSetVoiceState");
    // count frames from here on; wait for the first signal (the tone has ended by then)
    image.load_address(e + 0x78, 3, "text", kCallback);
    image.call_import(e + 0x80, "snd_core.AXRegisterFrameCallback");
    image.load_address(e + 0x84, 3, "bss", kEvent);
    image.call_import(e + 0x8C, "coreinit.OSWaitEvent");
    // the looping voice, until the second signal
    image.add(e + 0x90, bl(e + 0x90, kLoopPhase));
    // report the playing words of both guest voice records
    image.load_word(e + 0x94, 9, "bss", kToneVoice);
    image.add(e + 0x9C, lwz(4, 4, 9));
    image.load_word(e + 0xA0, 9, "bss", kAdpcmVoice);
    image.add(e + 0xA8, lwz(5, 4, 9));
    image.load_address(e + 0xAC, 3, "rodata", kReportFormat);
    image.add(e + 0xB4, crclr(6));
    image.call_import(e + 0xB8, "coreinit.OSReport");
    // stop both voices, drop the callback, stop the engine
    image.load_word(e + 0xBC, 3, "bss", kToneVoice);
    image.add(e + 0xC4, li(4, 0));
    image.call_import(e + 0xC8, "snd_core.AXSetVoiceState");
    image.load_word(e + 0xCC, 3, "bss", kAdpcmVoice);
    image.add(e + 0xD4, li(4, 0));
    image.call_import(e + 0xD8, "snd_core.AXSetVoiceState");
    image.add(e + 0xDC, li(3, 0));
    image.call_import(e + 0xE0, "snd_core.AXRegisterFrameCallback");
    image.call_import(e + 0xE4, "snd_core.AXQuit");
    image.load_word(e + 0xE8, 9, "bss", kAdpcmVoice);
    image.add(e + 0xF0, lwz(4, 4, 9));
    image.load_address(e + 0xF4, 3, "rodata", kStoppedFormat);
    image.add(e + 0xFC, crclr(6));
    image.call_import(e + 0x100, "coreinit.OSReport");
    image.load_word(e + 0x104, 3, "bss", kToneVoice);
    image.call_import(e + 0x10C, "snd_core.AXFreeVoice");
    image.load_word(e + 0x110, 3, "bss", kAdpcmVoice);
    image.call_import(e + 0x118, "snd_core.AXFreeVoice");
    image.add(e + 0x11C, addi(1, 1, 16));
    image.add(e + 0x120, lwz(0, 4, 1));
    image.add(e + 0x124, mtlr(0));
    image.add(e + 0x128, blr());

    // loop phase: the looping DSP-ADPCM voice on the right, then the wait until kEndFrames
    const uint32_t l = kLoopPhase;
    // save the return address and open a frame
    image.add(l + 0x00, mflr(0));
    image.add(l + 0x04, stw(0, 4, 1));
    image.add(l + 0x08, stwu(1, -16, 1));
    // the looping DSP-ADPCM voice on the right channel
    image.add(l + 0x0C, li(3, 0));
    image.add(l + 0x10, li(4, 0));
    image.add(l + 0x14, li(5, 0));
    image.call_import(l + 0x18, "snd_core.AXAcquireVoice");
    image.load_address(l + 0x1C, 9, "bss", kAdpcmVoice);
    image.add(l + 0x24, stw(3, 0, 9));
    image.load_address(l + 0x28, 4, "rodata", kAdpcmRecord);
    image.call_import(l + 0x30, "snd_core.AXSetVoiceAdpcm");
    image.load_word(l + 0x34, 3, "bss", kAdpcmVoice);
    image.load_address(l + 0x3C, 4, "rodata", kAdpcmLoopRecord);
    image.call_import(l + 0x44, "snd_core.AXSetVoiceAdpcmLoop");
    image.load_word(l + 0x48, 3, "bss", kAdpcmVoice);
    image.load_address(l + 0x50, 4, "data", kAdpcmOffsets);
    image.call_import(l + 0x58, "snd_core.AXSetVoiceOffsets");
    image.load_word(l + 0x5C, 3, "bss", kAdpcmVoice);
    image.add(l + 0x64, li(4, 0));
    image.add(l + 0x68, li(5, 0));
    image.load_address(l + 0x6C, 6, "rodata", kMixRight);
    image.call_import(l + 0x74, "snd_core.AXSetVoiceDeviceMix");
    image.load_word(l + 0x78, 3, "bss", kAdpcmVoice);
    image.add(l + 0x80, li(4, 1));
    image.call_import(l + 0x84, "snd_core.AXSetVoiceState");
    image.load_address(l + 0x88, 3, "bss", kEvent);
    image.call_import(l + 0x90, "coreinit.OSWaitEvent");
    image.add(l + 0x94, addi(1, 1, 16));
    image.add(l + 0x98, lwz(0, 4, 1));
    image.add(l + 0x9C, mtlr(0));
    image.add(l + 0xA0, blr());

    // frame callback (no arguments, on the audio thread): counts frames in kFrameCount
    const uint32_t c = kCallback;
    // count the frame
    image.add(c + 0x00, mflr(0));
    image.add(c + 0x04, stw(0, 4, 1));
    image.add(c + 0x08, stwu(1, -16, 1));
    image.load_address(c + 0x0C, 9, "bss", kFrameCount);
    image.add(c + 0x14, lwz(4, 0, 9));
    image.add(c + 0x18, addi(4, 4, 1));
    image.add(c + 0x1C, stw(4, 0, 9));
    // signal the entry after the tone's frames and again after the loop's
    image.add(c + 0x20, cmpwi(0, 4, kToneFrames));
    image.add(c + 0x24, beq(0, c + 0x24, c + 0x34));
    image.add(c + 0x28, cmpwi(0, 4, kEndFrames));
    image.add(c + 0x2C, beq(0, c + 0x2C, c + 0x34));
    image.add(c + 0x30, b(c + 0x30, c + 0x40));
    image.load_address(c + 0x34, 3, "bss", kEvent);
    image.call_import(c + 0x3C, "coreinit.OSSignalEvent");
    image.add(c + 0x40, addi(1, 1, 16));
    image.add(c + 0x44, lwz(0, 4, 1));
    image.add(c + 0x48, mtlr(0));
    image.add(c + 0x4C, blr());

    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
