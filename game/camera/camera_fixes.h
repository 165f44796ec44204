// Frame-rate-correct camera: the game's camera easing, per-update delta and yaw turn steps
// are rescaled by the frame-time factor in its camera object; a per-update position change
// is rescaled the same way; a guest word is held at a fixed value while one function runs.
// The hooked functions are the game's per-frame updates (one guest thread at a time).
#pragma once

#include <cstdint>

namespace tnrx::game {

// TNRX_CAMERA_LOG=1 switches the once-a-second statistics line on; sets the four overrides.
void install_camera_fixes();
void install_position_step_fix();
void install_forced_word_fix();
// Forgets the statistics line's switch and counts, as a new process has them; for tests.
void renew_camera_state();

// The frame-time factor a camera object's float gives: the float when 0 < f < 100, else 1.
float frame_time_factor(float stored);
// The ease result for a 16-bit difference, shift k (r6 & 63) and factor t.
int32_t camera_ease(int16_t diff, uint32_t k, float t);
// The mode-3 yaw after a step ((v / 12) * m) * t toward direction d from Y0, held at +-16020.
uint32_t clamp_yaw_step(float v, float m, int d, uint32_t y0, float t);

}  // namespace tnrx::game
