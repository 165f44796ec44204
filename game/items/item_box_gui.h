// The item box menu's graphics with the "Item Sets" entry: the GUI update override (row
// arrangement, mouse hover and clicks, layout objects for the row shift), the menu list
// override (the chooser's preview in the item list, the submenu's placement) and the
// layout update override (the row shift). Guest thread of the game's menus only.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::game {

void box_menu_gui_override(GuestContext* ctx, uint8_t* mem);   // guest 0x26A6B80
void item_set_list_override(GuestContext* ctx, uint8_t* mem);  // guest 0x2687D38
void box_row_shift_override(GuestContext* ctx, uint8_t* mem);  // guest 0x2AE1E40

// Mouse hover and clicks over the menu's rows (gui = the GUI object, state = the menu
// state block); ctx is unchanged.
void item_box_pointer(GuestContext* ctx, uint8_t* mem, uint32_t gui, uint32_t state);

// The first widget with the id in the GUI object's tree (depth first, at most 600
// widgets visited); 0 when none.
uint32_t find_gui_widget(const uint8_t* mem, uint32_t gui, uint32_t id);

// Records the layout object for the row shift when it is there with the tag; else prints
// the not-found message with the owner's address.
void find_box_layout(const uint8_t* mem, uint32_t owner, uint32_t list, uint32_t object, uint32_t tag);

}  // namespace tnrx::game
