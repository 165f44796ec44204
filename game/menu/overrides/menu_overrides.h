// The per-screen menu overrides: each replaces a game menu function that runs once per
// frame while its screen is shown, moves the game's cursor to the entry under the pointer,
// gives the cursor feedback, turns a click into a confirm and then runs the game's body
// once with the entry context (apart from a confirm bit set in r4 or r5). A few only mark
// the screen or remember an object for the menu frame. Each runs on its calling guest thread.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/guest_context.h"

namespace tnrx::game {

// Markers and trackers.
void pointer_screen_override(GuestContext* ctx, uint8_t* mem);
void options_page_override(GuestContext* ctx, uint8_t* mem);
void message_choice_override(GuestContext* ctx, uint8_t* mem);
void track_start_menu_override(GuestContext* ctx, uint8_t* mem);
void track_menu_object_override(GuestContext* ctx, uint8_t* mem);
void online_choice_override(GuestContext* ctx, uint8_t* mem);
void results_view_override(GuestContext* ctx, uint8_t* mem);
void spot_picker_override(GuestContext* ctx, uint8_t* mem);
void spot_picker_b_override(GuestContext* ctx, uint8_t* mem);
void direction_reader_override_1(GuestContext* ctx, uint8_t* mem);
void direction_reader_override_2(GuestContext* ctx, uint8_t* mem);
void direction_reader_override_3(GuestContext* ctx, uint8_t* mem);

// Dialogs and screens of their own.
void yes_no_override(GuestContext* ctx, uint8_t* mem);
void options_list_override(GuestContext* ctx, uint8_t* mem);
void dialog_button_override(GuestContext* ctx, uint8_t* mem);
void list8_button_override(GuestContext* ctx, uint8_t* mem);
void box_grid_override(GuestContext* ctx, uint8_t* mem);
void side_list_override(GuestContext* ctx, uint8_t* mem);
void rewards_override(GuestContext* ctx, uint8_t* mem);

// The grid family: lists, grids and tabs that differ only in data.
void list8_override(GuestContext* ctx, uint8_t* mem);
void grid100_override(GuestContext* ctx, uint8_t* mem);
void list8_low_override(GuestContext* ctx, uint8_t* mem);
void list8_narrow_override(GuestContext* ctx, uint8_t* mem);
void list8_select_override(GuestContext* ctx, uint8_t* mem);
void tall_list6_override(GuestContext* ctx, uint8_t* mem);
void list8_narrow_b_override(GuestContext* ctx, uint8_t* mem);
void list6_override(GuestContext* ctx, uint8_t* mem);
void grid40_override(GuestContext* ctx, uint8_t* mem);
void list5_override(GuestContext* ctx, uint8_t* mem);
void tabs3_override(GuestContext* ctx, uint8_t* mem);
void bottom_pair_override(GuestContext* ctx, uint8_t* mem);
void tabs3_b_override(GuestContext* ctx, uint8_t* mem);

struct MenuOverrideRow {
    uint32_t address;
    GuestFn override_fn;
    bool learn_only;  // installed only with TNRX_MENU_LEARN
};

// The 32 overrides in installation order (after the menu frame's).
std::span<const MenuOverrideRow> menu_override_rows();

}  // namespace tnrx::game
