// The snd_core handlers on the voices, and the snd_user effect names that do nothing.
#include "os/audio/ax_handlers.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os/audio/ax_thread.h"
#include "os/audio/ax_voice.h"
#include "os/audio/ax_voice_log.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::os {
namespace {

using tnrx::ops::load_u16;
using tnrx::ops::store_u16;

using Lock = std::lock_guard<std::recursive_mutex>;

// AXUserBegin calls this thread holds; AXUserEnd unlocks only what it holds, so an
// unpaired AXUserEnd cannot release a lock another thread owns.
thread_local int ax_user_depth = 0;

// The cast brings back the sign: 0xFFFF in guest memory becomes -1.
int16_t load_i16(const uint8_t* mem, uint32_t a) { return int16_t(load_u16(mem, a)); }

// The voice named by r3, or null for an address outside the voice block.
AxVoice* voice_at(uint32_t address, int* index = nullptr) {
    // The index is stored even on failure, where it is negative, so a caller must test the
    // returned pointer before using it.
    const int i = ax_voice_index(address);
    if (index) *index = i;
    return i < 0 ? nullptr : &ax_voice_state().ax_voices[i];
}

void ax_init() { ax_start_mixer(); }
void ax_quit() { ax_voice_state().ax_running.exchange(false); }

// Hands out the first free voice by index, or 0 when all are in use. The priority is only written
// to the guest record; it does not take a voice away from another user.
uint32_t ax_acquire_voice(uint8_t* mem, uint32_t priority, uint32_t callback, uint32_t user_data) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    for (int i = 0; i < kAxVoiceCount; ++i) {
        if (ax.ax_voices[i].in_use) continue;
        ax_reset_voice(i, 1);
        const uint32_t g = ax_guest_voice(i);
        // Clears the guest record from byte 4 on and then writes the index over the first word, so
        // nothing from the previous owner remains.
        std::memset(mem + g + 4, 0, kAxGuestVoiceSize - 4);
        store_u32(mem, g, uint32_t(i));
        store_u32(mem, g + 0x1C, priority);
        store_u32(mem, g + 0x20, callback);
        store_u32(mem, g + 0x24, user_data);
        return g;
    }
    return 0;
}

void ax_free_voice(uint32_t voice) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    int i;
    AxVoice* v = voice_at(voice, &i);
    if (!v) return;
    // Logged ahead of the reset, while the voice still holds the state it was playing with.
    if (v->playing) ax_voice_log(i, "freed");
    ax_reset_voice(i, 0);
}

// Any non-zero state means playing. The change is mirrored to the guest record before the lock is
// released, so the two copies agree.
void ax_set_voice_state(uint8_t* mem, uint32_t voice, uint16_t state) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    int i;
    AxVoice* v = voice_at(voice, &i);
    if (!v) return;
    if (state != 0) {
        // The counters and the interpolation samples are cleared only on the step from stopped to
        // playing. Setting a playing voice to playing again must not disturb the sound.
        if (!v->playing) {
            v->peak = 0;
            v->frames = 0;
            v->prev_sample = 0;
            v->cur_sample = 0;
            v->cur_valid = 0;
        }
        v->playing = 1;
    } else {
        if (v->playing) ax_voice_log(i, "stopped");
        v->playing = 0;
    }
    ax_mirror_guest_voice(i, mem);
}

// Reads a 20-byte block: format and loop flag as halfwords, then loop, end and current offsets and
// the data address as words. The range is checked before the first field is stored, and all fields
// change under one lock, so the voice is not seen with a mix of old and new offsets.
void ax_set_voice_offsets(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    int i;
    AxVoice* v = voice_at(voice, &i);
    if (!v) return;
    require_guest_range("AXSetVoiceOffsets", r, 20);
    v->format = load_u16(mem, r);
    v->loop = load_u16(mem, r + 2) != 0 ? 1 : 0;
    v->loop_offset = load_u32(mem, r + 4);
    v->end_offset = load_u32(mem, r + 8);
    v->current_offset = load_u32(mem, r + 12);
    v->data_address = load_u32(mem, r + 16);
    ax_mirror_guest_voice(i, mem);
}

void ax_get_voice_offsets(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    // Checked before the voice lookup, unlike in the setters, because an unknown voice also writes
    // to the block: it is filled with zeros.
    require_guest_range("AXGetVoiceOffsets", r, 20);
    const AxVoice* v = voice_at(voice);
    if (!v) {
        std::memset(mem + r, 0, 20);
        return;
    }
    store_u16(mem, r, v->format);
    store_u16(mem, r + 2, v->loop ? 1 : 0);
    store_u32(mem, r + 4, v->loop_offset);
    store_u32(mem, r + 8, v->end_offset);
    store_u32(mem, r + 12, v->current_offset);
    store_u32(mem, r + 16, v->data_address);
}

// Converts the ratio to fixed point with 16 fraction bits: 1.0 becomes 65536 and 1.5 becomes
// 98304. Anything above 8.0 is held at 524288, and negative values become 0.
uint32_t ax_set_voice_src_ratio(uint32_t voice, double ratio) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return 0;
    const double x = ratio * 65536.0;
    // !(x > 0) also takes NaN, which must not reach the conversion.
    v->ratio = x > 524288.0 ? 524288u : !(x > 0.0) ? 0u : uint32_t(x);
    return 0;
}

void ax_set_voice_src(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return;
    require_guest_range("AXSetVoiceSrc", r, 6);
    const uint32_t ratio = load_u32(mem, r);
    // The word is already in 16.16 form. The cap is the same 8.0 that ax_set_voice_src_ratio
    // applies, so both ways of setting the ratio share one range.
    v->ratio = ratio > 0x80000u ? 0x80000u : ratio;
    v->phase = load_u16(mem, r + 4);
}

void ax_set_voice_adpcm_loop(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return;
    require_guest_range("AXSetVoiceAdpcmLoop", r, 6);
    v->loop_pred_scale = load_u16(mem, r);
    v->loop_history1 = load_i16(mem, r + 2);
    v->loop_history2 = load_i16(mem, r + 4);
}

void ax_set_voice_adpcm(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return;
    require_guest_range("AXSetVoiceAdpcm", r, 0x28);
    // Sixteen signed coefficients fill bytes 0 to 0x1F. The halfword at 0x20 is not read; the
    // predictor and scale follow at 0x22 and the two history samples at 0x24 and 0x26.
    for (int k = 0; k < 16; ++k) v->adpcm_coefs[k] = load_i16(mem, r + 2 * k);
    v->pred_scale = load_u16(mem, r + 0x22);
    v->history1 = load_i16(mem, r + 0x24);
    v->history2 = load_i16(mem, r + 0x26);
}

void ax_set_voice_type(uint32_t voice, uint16_t type) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    if (AxVoice* v = voice_at(voice)) v->type = type;
}

// Reads a 4-byte pair: an unsigned value where 0x8000 is 1.0, so it can reach almost 2.0, and a
// signed one on the same scale, so that 0xFFFF there is -1/32768.
AxMixPair mix_pair(const uint8_t* mem, uint32_t a) {
    return {float(load_u16(mem, a) / 32768.0), float(load_i16(mem, a + 2) / 32768.0)};
}

uint32_t ax_set_voice_device_mix(uint8_t* mem, uint32_t voice, uint32_t device, uint32_t id, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    // An unknown voice, a device above 1 or an id other than 0 is ignored and still returns 0, so
    // the guest sees no error.
    if (!v || id != 0 || device > 1) return 0;
    if (device == 0) {
        require_guest_range("AXSetVoiceDeviceMix", r, 96);
        // Six rows of 16 bytes, each with four pairs, 96 bytes in all. Row 2, pair 1 is at 16 * 2
        // + 4 * 1 = 36.
        for (int c = 0; c < 6; ++c) {
            for (int b = 0; b < 4; ++b) v->tv_mix[c][b] = mix_pair(mem, r + 16 * c + 4 * b);
        }
    } else {
        require_guest_range("AXSetVoiceDeviceMix", r, 0x14);
        // Takes the first pair of each of two 16-byte rows. The second ends at 0x10 + 4, which is
        // why the range check asks for 0x14 bytes.
        v->drc_mix[0] = mix_pair(mem, r);
        v->drc_mix[1] = mix_pair(mem, r + 0x10);
    }
    return 0;
}

void ax_set_voice_lpf(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return;
    require_guest_range("AXSetVoiceLpf", r, 8);
    v->lpf_on = load_u16(mem, r) != 0 ? 1 : 0;
    // The history stays on the scale of 16-bit samples, while the coefficients are divided by
    // 32767 so that 0x7FFF is exactly 1.0.
    v->lpf_history = float(load_i16(mem, r + 2));
    v->lpf_a0 = float(load_i16(mem, r + 4) / 32767.0);
    v->lpf_b0 = float(load_i16(mem, r + 6) / 32767.0);
}

// Changes the coefficients alone. The on flag and the history stay, so a running filter can be
// retuned without a break.
void ax_set_voice_lpf_coefs(uint32_t voice, int16_t a0, int16_t b0) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return;
    v->lpf_a0 = float(a0 / 32767.0);
    v->lpf_b0 = float(b0 / 32767.0);
}

void ax_set_voice_src_type(uint32_t voice, bool on) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    if (AxVoice* v = voice_at(voice)) v->src_on = on ? 1 : 0;
}

// Volume is unsigned with 0x8000 as 1.0. The delta is signed, so it can lower the volume as well
// as raise it.
void ax_set_voice_ve(uint8_t* mem, uint32_t voice, uint32_t r) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    AxVoice* v = voice_at(voice);
    if (!v) return;
    require_guest_range("AXSetVoiceVe", r, 4);
    v->volume = float(load_u16(mem, r) * (1.0 / 32768));
    v->volume_delta = float(load_i16(mem, r + 2) * (1.0 / 32768));
}

// Takes no lock because it touches no voice. Either output address may be 0, and that result is
// then left out.
void ax_compute_lpf_coefs(uint8_t* mem, uint16_t cutoff, uint32_t pa, uint32_t pb) {
    uint16_t a0, b0;
    ax_lpf_coefs(cutoff, &a0, &b0);
    if (pa != 0) {
        require_guest_range("AXComputeLpfCoefs", pa, 2);
        store_u16(mem, pa, a0);
    }
    if (pb != 0) {
        require_guest_range("AXComputeLpfCoefs", pb, 2);
        store_u16(mem, pb, b0);
    }
}

// Returns the callback it replaces, so the guest can restore it later. Read and write happen under
// one lock, so no other registration can slip in between.
uint32_t ax_register_frame_callback(uint32_t callback) {
    AxVoiceState& ax = ax_voice_state();
    Lock lock(ax.ax_voice_mutex);
    const uint32_t previous = ax.ax_frame_callback;
    ax.ax_frame_callback = callback;
    return previous;
}

// Reports that no callback is set, which fits AXRegisterAuxCallback in the table below: it does
// not keep one.
uint32_t ax_get_aux_callback(uint8_t* mem, uint32_t, uint32_t, uint32_t, uint32_t callback_out,
                             uint32_t user_data_out) {
    store_out(mem, "AXGetAuxCallback", callback_out, 0);
    store_out(mem, "AXGetAuxCallback", user_data_out, 0);
    return 0;
}

uint32_t ax_get_device_mode(uint8_t* mem, uint32_t, uint32_t mode_out) {
    store_out(mem, "AXGetDeviceMode", mode_out, 0);
    return 0;
}

// The mutex stays locked after this returns, until the matching AXUserEnd on the same thread. It
// is recursive, so that thread can still call the other handlers, which take it again, while other
// threads wait.
uint32_t ax_user_begin() {
    ax_voice_state().ax_voice_mutex.lock();
    ++ax_user_depth;
    return 1;
}

uint32_t ax_user_end() {
    // The count drops by one per call, so nested begins need as many ends before other threads can
    // get in.
    if (ax_user_depth > 0) {
        --ax_user_depth;
        ax_voice_state().ax_voice_mutex.unlock();
    }
    return 0;
}

// Connects the guest names to the handlers. Names bound to hle_return_zero, hle_nop or
// hle_store_zero_word are answered without going through a function in this table's namespace, so
// those settings do not reach a voice.
const HleHandler kSndCore[] = {
    {"snd_core.AXInit", hle_fn<ax_init>},
    {"snd_core.AXQuit", hle_fn<ax_quit>},
    {"snd_core.AXAcquireVoice", hle_fn<ax_acquire_voice>},
    {"snd_core.AXFreeVoice", hle_fn<ax_free_voice>},
    {"snd_core.AXSetVoiceState", hle_fn<ax_set_voice_state>},
    {"snd_core.AXSetVoiceOffsets", hle_fn<ax_set_voice_offsets>},
    {"snd_core.AXGetVoiceOffsets", hle_fn<ax_get_voice_offsets>},
    {"snd_core.AXSetVoiceSrcRatio", hle_fn<ax_set_voice_src_ratio>},
    {"snd_core.AXSetVoiceSrc", hle_fn<ax_set_voice_src>},
    {"snd_core.AXSetVoiceAdpcmLoop", hle_fn<ax_set_voice_adpcm_loop>},
    {"snd_core.AXSetVoiceAdpcm", hle_fn<ax_set_voice_adpcm>},
    {"snd_core.AXSetVoiceType", hle_fn<ax_set_voice_type>},
    {"snd_core.AXSetVoiceDeviceMix", hle_fn<ax_set_voice_device_mix>},
    {"snd_core.AXSetVoiceLpf", hle_fn<ax_set_voice_lpf>},
    {"snd_core.AXSetVoiceLpfCoefs", hle_fn<ax_set_voice_lpf_coefs>},
    {"snd_core.AXSetVoiceMixerSelect", hle_return_zero},
    {"snd_core.AXSetVoiceSrcType", hle_fn<ax_set_voice_src_type>},
    {"snd_core.AXSetVoiceVe", hle_fn<ax_set_voice_ve>},
    {"snd_core.AXComputeLpfCoefs", hle_fn<ax_compute_lpf_coefs>},
    {"snd_core.AXRegisterFrameCallback", hle_fn<ax_register_frame_callback>},
    {"snd_core.AXRegisterAuxCallback", hle_return_zero},
    {"snd_core.AXRegisterDeviceFinalMixCallback", hle_return_zero},
    {"snd_core.AXGetAuxCallback", hle_fn<ax_get_aux_callback>},
    {"snd_core.AXGetDeviceMode", hle_fn<ax_get_device_mode>},
    {"snd_core.AXGetDRCVSMode", hle_store_zero_word},
    {"snd_core.AXSetDRCVSMode", hle_return_zero},
    {"snd_core.AXSetDRCVSDownmixBalance", hle_return_zero},
    {"snd_core.AXSetDRCVSLC", hle_return_zero},
    {"snd_core.AXSetDRCVSOutputGain", hle_return_zero},
    {"snd_core.AXSetDRCVSSpeakerPosition", hle_return_zero},
    {"snd_core.AXSetDRCVSSurroundDepth", hle_return_zero},
    {"snd_core.AXSetDRCVSSurroundLevelGain", hle_return_zero},
    {"snd_core.AXSetDefaultMixerSelect", hle_nop},
    {"snd_core.AXSetDeviceVolume", hle_return_zero},
    {"snd_core.AXUserBegin", hle_fn<ax_user_begin>},
    {"snd_core.AXUserEnd", hle_fn<ax_user_end>},
    {"snd_core.AXUserIsProtected", hle_return_zero},
};

const char* const kEffects[] = {"MultiChReverb", "ReverbHi",        "ReverbHiDpl2",
                                "ReverbHiExp",   "ReverbHiExpDpl2", "ReverbStd",
                                "ReverbStdDpl2", "ReverbStdExp",    "ReverbStdExpDpl2"};

struct EffectOperation {
    const char* name;
    GuestFn fn;
};
// The order and the number of entries matter: register_ax_handlers finds the operation for a name
// by its position modulo 5. An added entry needs that 5 changed too.
const EffectOperation kEffectOperations[] = {
    {"Init", hle_return_one}, {"Settings", hle_return_one}, {"SettingsUpdate", hle_return_one},
    {"Shutdown", hle_nop},    {"Callback", hle_nop},
};

}  // namespace

// Derives the one-pole low-pass coefficients for a 32000 Hz rate in 15-bit fixed point. With t = 2
// - cos(w), b0 is t - sqrt(t * t - 1); t is at least 1, so the root is real. The XOR gives a0 =
// 32767 - b0 for b0 up to 0x7FFF, so the two add up to full scale. A cutoff of 8000 has a cosine
// near 0: 2 - 1.73205 = 0.26795, so b0 is 8780 and a0 is 23987.
void ax_lpf_coefs(uint16_t cutoff, uint16_t* a0, uint16_t* b0) {
    const double c = std::cos(double(cutoff) / 32000.0 * 6.2831855);
    const double t = 2.0 - c;
    const double s = std::sqrt(t * t - 1.0);
    const int32_t b = int32_t((s - t) * -32768.0);
    *b0 = uint16_t(b);
    *a0 = uint16_t(b ^ 0x7FFF);
}

// Builds the names effect by effect, with the operations in table order inside each and the hook
// name last; registration relies on that order. A "Dpl2" ending moves behind the operation, so
// "ReverbHiDpl2" with "Init" becomes "snd_user.AXFXReverbHiInitDpl2".
std::vector<std::string> snd_user_effect_names() {
    std::vector<std::string> names;
    for (std::string effect : kEffects) {
        std::string suffix;
        if (effect.size() > 4 && effect.compare(effect.size() - 4, 4, "Dpl2") == 0) {
            effect.resize(effect.size() - 4);
            suffix = "Dpl2";
        }
        for (const EffectOperation& op : kEffectOperations) {
            names.push_back("snd_user.AXFX" + effect + op.name + suffix);
        }
    }
    names.push_back("snd_user.AXFXSetHooks");
    return names;
}

void register_ax_handlers() {
    register_hle_table(kSndCore);
    const std::vector<std::string> names = snd_user_effect_names();
    // Stops one short of the end, since the last name has no operation and is registered on its
    // own. Of 9 * 5 + 1 = 46 names the loop covers 45: k = 7 is the second effect with operation
    // 2, "SettingsUpdate".
    for (size_t k = 0; k + 1 < names.size(); ++k) {
        register_hle(names[k].c_str(), kEffectOperations[k % 5].fn);
    }
    register_hle(names.back().c_str(), hle_nop);
}

}  // namespace tnrx::os
