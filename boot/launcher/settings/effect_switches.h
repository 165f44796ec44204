// Where Apply sends bloom and depth of field: the game patches' switches. The start-up
// links the patches and names the receiver; the launcher library does not link them.
#pragma once

namespace tnrx::boot {

using EffectTogglesSink = void (*)(bool bloom, bool depth_of_field);
// Set once on the host main thread before the launcher's first frame.
void set_effect_toggles_sink(EffectTogglesSink sink);
// Nothing without a receiver.
void send_effect_toggles(bool bloom, bool depth_of_field);

}  // namespace tnrx::boot
