#include "os/audio/ax_voice.h"

#include "runtime/ops/ops_memory.h"

namespace tnrx::os {

AxVoice ax_voices[kAxVoiceCount];
uint32_t ax_voice_block = 0;
std::recursive_mutex ax_voice_mutex;
uint32_t ax_frame_callback = 0;
std::atomic<bool> ax_running{false};

int ax_voice_index(uint32_t a) {
    if (ax_voice_block == 0 || a < ax_voice_block || a - ax_voice_block >= kAxVoiceBlockSize) {
        return -1;
    }
    return int((a - ax_voice_block) / kAxGuestVoiceSize);
}

void ax_reset_voice(int index, uint8_t in_use) {
    ax_voices[index] = AxVoice{};
    ax_voices[index].in_use = in_use;
}

void ax_mirror_guest_voice(int index, uint8_t* mem) {
    const AxVoice& v = ax_voices[index];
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
