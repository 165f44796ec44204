// Item sets in the game's item box menu: the installer, the override of the menu update
// (guest 0x21F0E7C) that adds the "Item Sets" entry with its register and load choosers,
// and the pieces it is made of. The installer runs once on the host main thread before
// guest code; the override on the guest thread that runs the game's menus.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/items/item_set_file.h"
#include "runtime/guest_context.h"

namespace tnrx::game {

// Reads the debugging switches, keeps the file path and the message sink (callable from
// any thread), registers the texts and sets the four item box overrides.
void install_item_sets(const std::filesystem::path& save_folder,
                       std::function<void(const std::string&)> notify);
// The submenu's own help texts (47/181, 47/182), registered again whenever a chooser closes.
void register_item_set_help();

void item_box_menu_override(GuestContext* ctx, uint8_t* mem);

struct MatchResult {
    std::vector<ItemSlot> pouch;
    std::vector<ItemSlot> box;
    int missing = 0;  // the set's items that the Item Box lacked
};
// Empties the pouch into the box (99 a box slot), then takes the set's items out of the box
// into the pouch, slot by slot.
MatchResult match_item_set(std::vector<ItemSlot> pouch, std::vector<ItemSlot> box,
                           const std::vector<ItemSlot>& set);

// A set's help text from its entry texts: up to three lines of at most 40 characters
// (entries joined by ", "), or two lines and " ... (N more)".
std::string item_set_help_text(const std::vector<std::string>& entries);
// A chooser title: "Set N (empty)" or "Set N: <first item>", a name of more than 16 bytes
// cut to 15 (never inside a UTF-8 sequence) and ".".
std::string item_set_title(int set, const std::vector<std::string>& names);

}  // namespace tnrx::game
