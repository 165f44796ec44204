// What the per-screen overrides share: the moved test against an override's remembered
// position, taking the pending clicks, presses, cursor fields of a given width and the
// grid-family steps after a hit test. Guest-thread only.
#pragma once

#include <cstdint>

#include "game/guest_data.h"
#include "game/menu/menu_mouse.h"
#include "game/menu/menu_screens.h"
#include "runtime/guest_context.h"

namespace tnrx::game {

// True when (px, py) differs from the remembered pair (NaN counts as different); the pair
// takes the new position.
inline bool pointer_moved(float px, float py, float& last_x, float& last_y) {
    const bool moved = !(px == last_x) || !(py == last_y);
    last_x = px;
    last_y = py;
    return moved;
}

// Takes every pending click; returns how many were taken.
inline int take_all_clicks() {
    int n = 0;
    while (take_click()) ++n;
    return n;
}

inline bool can_press() { return static_cast<bool>(menu_mouse_state().pointer.press_buttons); }
inline void press(uint32_t bits) {
    if (can_press()) menu_mouse_state().pointer.press_buttons(bits);
}

inline constexpr uint32_t kConfirmBit = 0x10;

// How a member confirms a click.
enum class Confirm { press, r4_bit, none };

inline void confirm_click(GuestContext* ctx, Confirm how) {
    if (how == Confirm::press) press_confirm();
    else if (how == Confirm::r4_bit) ctx->r[4] |= kConfirmBit;
}

inline int32_t s16(const uint8_t* mem, uint32_t address) { return static_cast<int16_t>(half(mem, address)); }
inline void put_s16(uint8_t* mem, uint32_t address, int32_t v) {
    put_half(mem, address, static_cast<uint16_t>(v));
}

// Hit test, then: over an entry and moved or clicked, a different cursor is written
// (write(index)), the cursor feedback given and follow() made; a click confirms.
template <class Write, class Follow>
void grid_steps(GuestContext* ctx, uint8_t* mem, const GridSpec& grid, int32_t count, int32_t cursor,
                float& last_x, float& last_y, Confirm how, Write write, Follow follow) {
    const GridHit hit = hit_test_grid(grid, count, last_x, last_y);
    if (hit.index >= 0 && (hit.moved || hit.clicked) && hit.index != cursor) {
        write(hit.index);
        play_cursor_sound(ctx, mem);
        follow();
    }
    if (hit.clicked) confirm_click(ctx, how);
}

template <class Write>
void grid_steps(GuestContext* ctx, uint8_t* mem, const GridSpec& grid, int32_t count, int32_t cursor,
                float& last_x, float& last_y, Confirm how, Write write) {
    grid_steps(ctx, mem, grid, count, cursor, last_x, last_y, how, write, [] {});
}

}  // namespace tnrx::game
