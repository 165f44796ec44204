// Play log (TNRX_PLAY_LOG): comma-separated lines for offline comparison of runs, written
// from the game's update thread: the player's position and state per update with the words
// that changed in five watched blocks of game memory, each action call and each change of
// the game's object lists. With a watch callback (TNRX_PLAY_WATCH=1) each player line arms
// the memory watch on the player's position.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tnrx::game {

// One watched block: the base address of the last copy (0 = none yet) and its bytes.
struct WatchedBlock {
    uint32_t base = 0;
    std::vector<uint8_t> copy;
};

// With TNRX_PLAY_LOG naming a file that can be written: keeps the callback, prints
// "play log: <file>" and sets the three overrides. The log is written at its path as the
// game runs and handed to the system every 120 player lines, so that a killed run leaves
// its lines up to there; the first failure to write it, at the start or later, is told
// once on stderr: "play log: cannot write <file>: <reason>" (a file that cannot be
// started sets nothing). True when the log was started.
bool install_play_log(std::function<void(uint32_t)> watch);

// Writes the lines not yet handed over and closes the log; later lines are dropped. For
// the end of the process (any thread: it waits a moment for a line being written, never
// for a stuck writer).
void close_play_log();

// Writes ";<tag><offset>=<word>" for each word of [base, base + size) that changed since
// the slot's copy of the same base, or takes a fresh copy when the base moved. A block
// whose pages are not all committed is skipped (false) and keeps its slot.
bool log_block_diff(const uint8_t* mem, char tag, uint32_t base, uint32_t size, WatchedBlock& slot);

}  // namespace tnrx::game
