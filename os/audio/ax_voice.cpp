/*
 * Finds the voice behind a guest address, resets a voice's host record and writes its playback
 * fields into its guest record.
 */
#include "os/audio/ax_voice.h"

#include "runtime/ops/ops_memory.h"

namespace tnrx::os {

constinit ModuleState<AxVoiceState> ax_voice_module;

int ax_voice_index(uint32_t a) {
    const uint32_t block = ax_voice_state().ax_voice_block;
    if (block == 0 || a < block || a - block >= kAxVoiceBlockSize) return -1;
    // Any address inside a record finds its voice: block + 100 gives 100 / 88 = 1.
    return int((a - block) / kAxGuestVoiceSize);
}

void ax_reset_voice(int index, uint8_t in_use) {
    AxVoice& v = ax_voice_state().ax_voices[index];
    // Replacing the whole record also clears decoder histories, phase and filter state left by the
    // last sound.
    v = AxVoice{};
    v.in_use = in_use;
}

void ax_mirror_guest_voice(int index, uint8_t* mem) {
    const AxVoice& v = ax_voice_state().ax_voices[index];
    const uint32_t g = ax_guest_voice(index);
    tnrx::ops::store_u32(mem, g + 0x04, v.playing ? 1 : 0);
    tnrx::ops::store_u16(mem, g + 0x34, v.format);
    tnrx::ops::store_u16(mem, g + 0x36, v.loop ? 1 : 0);
    tnrx::ops::store_u32(mem, g + 0x38, v.loop_offset);
    tnrx::ops::store_u32(mem, g + 0x3C, v.end_offset);
    tnrx::ops::store_u32(mem, g + 0x40, v.current_offset);
    tnrx::ops::store_u32(mem, g + 0x44, v.data_address);
}

}  // namespace tnrx::os
