// Debugging tools of the item-set mod: the probe thread (TNRX_ITEMSET_PROBE) that prints the
// save file's hunter and pouch bytes beside guest memory, the box menu GUI dump
// (TNRX_DUMP_GUI) and the GUI test's frame captures (TNRX_GUI_TEST). They print on stdout
// and change nothing in the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>

namespace tnrx::game {

// True when TNRX_MENU_PROBE is present.
bool menu_probe_enabled();

using ProbeFn = std::function<void(const std::filesystem::path& save_folder, int seconds)>;
// A thread running probe with copies of its arguments; the caller detaches it.
std::thread start_probe_thread(ProbeFn probe, std::filesystem::path save_folder, int seconds);
// Sleeps (a negative delay as 0), then prints the save file user1's hunter and pouch bytes,
// the hunter record of guest memory where it is committed, and where the file's pouch and
// name bytes stand in guest memory. Ends silently without guest memory or a usable file.
void item_sets_probe(const std::filesystem::path& save_folder, int seconds);

// Prints the box menu GUI object's widget tree once (clears the dump switch).
void dump_box_menu_gui(const uint8_t* mem, uint32_t gui);
// Counts a call that shows the extra entry for the box size of the state block; the 30th
// of each size requests one frame capture.
void gui_test_step(const uint8_t* mem, uint32_t state);

}  // namespace tnrx::game
