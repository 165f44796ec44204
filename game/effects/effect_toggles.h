// Effect and swap-wait switches: the game's bloom and depth-of-field functions run only
// while their switch is on (the launcher changes the switches while the game runs), and
// the game's own frame wait is skipped when Vanteo paces the frames of a window.
#pragma once

namespace tnrx::game {

// Stores both switches, then sets the three gate overrides.
void install_effect_toggles(bool bloom, bool depth_of_field);
// Stores both switches; any thread, any time (the next call of a gated function sees them).
void set_effect_toggles(bool bloom, bool depth_of_field);
// Stores the skip flag (true with a window, false headless), then sets the frame-wait override.
void install_swap_wait_skip(bool skip);

}  // namespace tnrx::game
