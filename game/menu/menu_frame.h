// The menu frame: the override of the game's once-per-frame function that counts menu
// frames, recognises the current screen (a layout-table row, the message box or a slider of
// the character creation), decides whether the pointer is wanted, accounts for the clicks
// and drives what it recognised. Runs on the guest thread that calls the game's function.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::game {

inline constexpr uint32_t kGameObjectWord = 0x101FDB9C;  // G: byte +0x48
inline constexpr uint32_t kMenuObjectWord = 0x10314980;  // M: bytes +0x4C, +0x34, +0x52, +0x35

// A slider of the character creation, written straight into the creation object.
struct SliderSpec {
    const char* name;
    int32_t state_c, state_f;
    int32_t x_offset, y_offset;  // y_offset 0: one-dimensional, an integer value
    float x_range, y_range;
    float x0, y0, w, h;
    GuestFn update;
};

// "skin tone", "clothing gradient", "hair gradient".
extern const SliderSpec kSliders[3];

// Installed for guest 0x20E0CFC.
void menu_frame_override(GuestContext* ctx, uint8_t* mem);

// The frame's steps after the game's own work, each exposed for tests.
void recognise_screen(uint8_t* mem);
void update_pointer_wanted(uint8_t* mem);
void account_clicks();

}  // namespace tnrx::game
