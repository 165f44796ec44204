// The item-set mod's process-wide state, shared by the item box menu override and the
// item box GUI overrides (all on the guest thread that runs the game's menus, so plain),
// and the mod's small calls: reporting a result, playing a menu sound.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/items/item_set_file.h"
#include "runtime/guest_context.h"
#include "runtime/hle/module_state.h"

namespace tnrx::game {

// One layout object that the row shift moves.
struct ShiftRecord {
    uint32_t owner = 0;  // the widget whose layout update moves it
    uint32_t list = 0;   // that widget's object list
    uint32_t object = 0;
    uint32_t tag = 0;  // the object's first word when recorded
    float base_y = 0;  // the object's own y
    float last_y = 0;  // the y last written
};

struct ItemSetState {
    std::filesystem::path path;  // the item-set file
    std::string told_unread;     // the line last told of a file there that could not be read
    std::function<void(const std::string&)> notify;
    bool submenu_patched = false;
    int mode = 0;  // 0 no chooser, 1 register chooser, 2 load chooser
    uint32_t page = 0;
    uint32_t chooser_pouch = 0;
    uint32_t chooser_slots = 0;
    std::array<std::vector<ItemSlot>, 5> previews;
    int shown_preview = -1;

    // The item box GUI.
    uint32_t list_items = 0;
    uint32_t list_rows = 0;
    std::vector<ShiftRecord> shift_records;
    uint32_t last_gui = 0;
    int shift_countdown = 0;
    bool row_log_done = false;
    float last_pointer_x = -1.0f, last_pointer_y = -1.0f;
    int hover_set = -1;
    bool probe = false;
    bool probe_read = false;  // probe holds menu_probe_enabled()

    // The GUI tools.
    bool dump_gui = false;
    bool gui_test = false;
    std::array<int, 2> gui_test_calls{0, 0};  // full box, small box
};

// The one instance; exists before the installer runs.
extern constinit ModuleState<ItemSetState> item_set_module;
inline ItemSetState& item_set_state() { return item_set_module.get(); }

// Prints "item sets: <text>" and hands the text to the message sink when one is set.
void report_item_sets(const std::string& text);

// Plays the game's menu sound (2 failure, 3 cursor, 5 open or done, 6 page); ctx unchanged.
void play_menu_sound(GuestContext* ctx, uint8_t* mem, uint32_t sound);

}  // namespace tnrx::game
