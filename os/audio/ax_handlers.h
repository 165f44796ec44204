// The snd_core and snd_user handlers (voices, voice lock, frame callback; effect calls
// that do nothing). Registered by init_ax_audio before the game runs; the handlers run
// on guest threads and take ax_voice_mutex where they touch voices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::os {

// register_hle for every snd_core handler, then the 46 snd_user names, in order.
void register_ax_handlers();

// The snd_user names in registration order ("snd_user.AXFXMultiChReverbInit", ...).
std::vector<std::string> snd_user_effect_names();

// The one-pole low-pass coefficients for a cutoff in Hz, as the guest's u16 words.
void ax_lpf_coefs(uint16_t cutoff, uint16_t* a0, uint16_t* b0);

}  // namespace tnrx::os
