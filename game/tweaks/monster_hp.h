// Monster HP: lowers the hit points the game gives a monster at its stat set-up to 0.65 of
// the game's value (unless the quest flags or the game state byte say otherwise) and logs
// every set-up. Button repeat: each time a watched game function returns 0 or 1, asks the
// input layer (through the callback start-up hands over) to repeat a held A button.
#pragma once

#include <cstdint>
#include <functional>

namespace tnrx::game {

void install_monster_hp();
// The hit points after the patch: hp * 0.65 in single precision, truncated, at least 1.
uint32_t lowered_hp(uint32_t hp);

// Moves the callback into the patch state and sets the override; the callback runs on
// guest threads.
void install_repeat_trigger(std::function<void()> repeat_request);

}  // namespace tnrx::game
