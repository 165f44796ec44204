// The two-choice dialog, the options list in pages of 6, the dialog with a button or with
// rows and a value row, and the list with two page buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/menu/overrides/menu_overrides.h"
#include "game/menu/overrides/override_steps.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {
namespace {

// Guest address of a word that holds the lobby's address; it can be 0, which the options list
// checks before using it.
constexpr uint32_t kLobbyWord = 0x103147A0;

// x0 and x1 bound the rows horizontally, row0 is the vertical centre of the first row and step the
// distance between centres.
struct Layout {
    float x0, x1, step, row0;
};

// The options list's layout by its caller, else by the lobby's mode.
Layout options_layout(uint32_t lr, uint8_t mode) {
    // The return address is tested before the mode, so a known caller gets its own layout whatever
    // the lobby's mode is.
    if (lr == 0x021C436C || lr == 0x021C4424 || lr == 0x021C4834) return {202, 634, 53, 274};
    if (lr == 0x021C4B48) return {1416, 1830, 52, 306};
    if (mode == 29) return {1290, 1720, 127, 277};
    return {1280, 1740, 54, 272};
}

}  // namespace

// Turns the pointer into the dialog's own inputs, then runs the game's body: hovering writes the
// choice, 0 or 1, into the first word of the object in r3, and a click sets the confirm bit in r4.
// Both have to happen before the body reads them.
void yes_no_override(GuestContext* ctx, uint8_t* mem) {
    auto& [last_x, last_y] = menu_mouse_state().overrides.yes_no;
    uint32_t& probe_frame = menu_mouse_state().overrides.yes_no_probe_frame;
    MenuMouseState& s = menu_mouse_state();
    const uint32_t frame = s.menu_frame.load();
    // Stamped before the object and pointer are checked, so the frame knows of the dialog even if
    // the mouse cannot be used.
    s.yes_no_frame.exchange(frame);
    s.dialog_seen.store(true, std::memory_order_relaxed);
    if (s.learn) add_direction_reader(ctx->lr);
    // The masks in r5 and r6 select the arrangement: 4 and 8 mean side by side, other values mean
    // one above the other.
    const bool layout_a = ctx->r[5] == 4 && ctx->r[6] == 8;
    // probe_frame is renewed on each call, so a dialog that stays open prints once, and again only
    // after a gap of more than 60 frames.
    if (s.probe && frame - probe_frame > 60)
        std::printf("menu probe: frame %u yes/no from %08X masks %X %X\n", frame, ctx->lr, ctx->r[5],
                    ctx->r[6]);
    probe_frame = frame;
    const uint32_t o = ctx->r[3];
    float px = 0, py = 0;
    if (o != 0 && can_press() && menu_pointer_xy(px, py)) {
        static constexpr MenuRect kA[2] = {{690, 595, 925, 668}, {1000, 595, 1230, 668}};
        static constexpr MenuRect kB[2] = {{1250, 870, 1468, 922}, {1250, 936, 1468, 992}};
        const MenuRect* rects = layout_a ? kA : kB;
        const int32_t choice = rects[0].contains(px, py) ? 0 : rects[1].contains(px, py) ? 1 : -1;
        const bool moved = pointer_moved(px, py, last_x, last_y);
        // Requiring movement lets a resting pointer leave alone a choice made with the buttons.
        if (choice >= 0 && moved && static_cast<int32_t>(word(mem, o)) != choice) {
            put_word(mem, o, static_cast<uint32_t>(choice));
            play_cursor_sound(ctx, mem);
        }
        if (s.pending_clicks.load() > 0) {
            int taken = 0;
            while (take_click()) {
                ++taken;
                // A click beside both choices is still consumed, but changes nothing.
                if (choice < 0) continue;
                // A click selects even without movement, so the confirm applies to the choice
                // under the pointer. After the first write the values agree, and further clicks
                // make no sound.
                if (static_cast<int32_t>(word(mem, o)) != choice) {
                    put_word(mem, o, static_cast<uint32_t>(choice));
                    play_cursor_sound(ctx, mem);
                }
            }
            if (taken > 0 && choice >= 0) ctx->r[4] |= kConfirmBit;
        }
    }
    guest_020435b4_body(ctx, mem);
}

// Maps the pointer to a row on the cursor's current page, writes it as the cursor and passes a
// click on as the confirm bit in r5, all ahead of the game's body. Pages hold six rows, and the
// pointer cannot leave the current one.
void options_list_override(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState::OverrideMemory& kept = menu_mouse_state().overrides;
    auto& [last_x, last_y] = kept.options_list;
    uint32_t& probe_object = kept.options_probe_object;
    int32_t& probe_row = kept.options_probe_row;
    MenuMouseState& s = menu_mouse_state();
    const uint32_t lobby = word(mem, kLobbyWord);
    const uint32_t o = ctx->r[4];
    float px = 0, py = 0;
    // The pointer query comes last because it has side effects: it renews the click hold and may
    // drop pending clicks, which must not happen when the list is not usable.
    if (lobby == 0 || o == 0 || byte(mem, lobby + 21584) == 0 || !can_press() || !menu_pointer_xy(px, py))
        return guest_0221c614_body(ctx, mem);
    const uint8_t mode = byte(mem, lobby + 21584);
    const Layout layout = options_layout(ctx->lr, mode);
    const float half_h = mode == 29 ? 40.0f : 25.0f;
    const int32_t count = s16(mem, o + 14), cursor = s16(mem, o + 4);
    // Integer division finds the page's first row: cursor 8 gives base 6. With centres from 274 at
    // a step of 53, y 330 is near the second centre, 327, so row becomes 7.
    const int32_t base = cursor / 6 * 6;
    int32_t row = -1;
    if (layout.x0 <= px && px <= layout.x1) {
        for (int32_t r = 0; r < 6; ++r)
            if (std::fabs(py - (layout.row0 + static_cast<float>(r) * layout.step)) <= half_h) row = base + r;
    }
    // The last page may be partly filled: with a count of 8, rows 8 to 11 are rejected.
    if (!(row < count)) row = -1;
    const bool moved = pointer_moved(px, py, last_x, last_y);
    const uint32_t frame = s.menu_frame.load();
    if (s.probe) {
        // Shows on the next call whether the game kept the row written before.
        if (o == probe_object && probe_row >= 0)
            std::printf("menu probe: frame %u options list %08X (from %08X) set %d, now %d\n", frame, o,
                        ctx->lr, probe_row, cursor);
        if (moved)
            std::printf(
                "menu probe: frame %u options list %08X (from %08X) mode %u pointer %.0f,%.0f -> row %d "
                "(cursor %d, count %d)\n",
                frame, o, ctx->lr, mode, px, py, row, cursor, count);
    }
    probe_object = o;
    probe_row = -1;
    if (row >= 0 && moved) {
        if (row != cursor) {
            put_s16(mem, o + 4, row);
            play_cursor_sound(ctx, mem);
        }
        probe_row = row;
    }
    if (s.pending_clicks.load() > 0) {
        // Read after the hover write, so a click arriving together with the movement does not
        // repeat the sound.
        const bool at_cursor = row == s16(mem, o + 4);
        while (take_click()) {
            if (row < 0) continue;
            if (!at_cursor) {
                put_s16(mem, o + 4, row);
                play_cursor_sound(ctx, mem);
            }
            ctx->r[5] |= kConfirmBit;
        }
    }
    guest_0221c614_body(ctx, mem);
}

// Handles two modes, read from the byte at o + 1: 0 shows a single button, 1 shows four rows. A
// null object gets 0xFF, which matches neither and goes straight to the game's body.
void dialog_button_override(GuestContext* ctx, uint8_t* mem) {
    auto& [last_x, last_y] = menu_mouse_state().overrides.dialog_button;
    MenuMouseState& s = menu_mouse_state();
    const uint32_t o = ctx->r[4];
    float px = 0, py = 0;
    uint8_t mode = o != 0 ? byte(mem, o + 1) : 0xFF;
    if (mode == 0 && can_press()) {
        static constexpr MenuRect kButton{1238, 505, 1579, 552};
        // Off the button a click has nothing to press: it is taken all the same.
        const bool on_button = menu_pointer_xy(px, py) && kButton.contains(px, py);
        if (take_all_clicks() > 0 && on_button) press_confirm();
        // Read again after the button step, so the row handling below follows the byte's present
        // value.
        mode = byte(mem, o + 1);
    }
    if (mode != 1 || !can_press()) return guest_021d4420_body(ctx, mem);
    s.pointer_screen_seen.store(true, std::memory_order_relaxed);
    if (!menu_pointer_xy(px, py)) return guest_021d4420_body(ctx, mem);
    int32_t row = -1;
    // Row 3 is tested first because it has a narrower x range; a pointer at another height falls
    // through to the three wider rows, centred on 420, 551 and 629.
    if (1236 <= px && px <= 1575 && std::fabs(py - 754) <= 26) {
        row = 3;
    } else if (1090 <= px && px <= 1718) {
        if (std::fabs(py - 629) <= 28) row = 2;
        else if (std::fabs(py - 551) <= 28) row = 1;
        else if (std::fabs(py - 420) <= 28) row = 0;
    }
    const bool moved = pointer_moved(px, py, last_x, last_y);
    // The clicks are taken before row is tested, so those outside the rows are used up too.
    const bool clicked = take_all_clicks() > 0 && row >= 0;
    // A click moves the cursor without pointer movement as well, so that the press below acts on
    // the row that was clicked.
    if (row >= 0 && (moved || clicked) && row != s16(mem, o + 58)) {
        put_s16(mem, o + 58, row);
        play_cursor_sound(ctx, mem);
    }
    if (clicked) {
        // The value row's two ends step its value; its middle only moves the cursor.
        if (row != 2) press(0x8000);
        else if (px < 1400) press(0x0800);
        else if (px > 1660) press(0x0400);
    }
    guest_021d4420_body(ctx, mem);
}

// The two page buttons are checked before the list. They are centred on x 1603 and 1749 at y 195,
// and a pointer over one returns early, leaving the list's cursor untouched.
void list8_button_override(GuestContext* ctx, uint8_t* mem) {
    auto& [last_x, last_y] = menu_mouse_state().overrides.list8_button;
    MenuMouseState& s = menu_mouse_state();
    const uint32_t o = ctx->r[4];
    if (o == 0 || !can_press()) return guest_021d24bc_body(ctx, mem);
    float px = 0, py = 0;
    if (menu_pointer_xy(px, py) && std::fabs(py - 195) < 30) {
        const bool left = std::fabs(px - 1603) < 40, right = std::fabs(px - 1749) < 40;
        if (left || right) {
            s.pointer_screen_seen.store(true, std::memory_order_relaxed);
            if (take_all_clicks() > 0) press(left ? 0x0800 : 0x0400);
            return guest_021d24bc_body(ctx, mem);
        }
    }
    static constexpr GridSpec kGrid{1480, 273, 0, 54, 290, 25, 1, 8};
    // The count is capped at the grid's eight rows, whose centres run from 273 to 273 + 7 * 54 =
    // 651. The lambda stores the chosen index as the cursor at o + 8.
    grid_steps(ctx, mem, kGrid, std::min(s16(mem, o + 16), 8), s16(mem, o + 8), last_x, last_y, Confirm::none,
               [&](int32_t i) { put_s16(mem, o + 8, i); });
    guest_021d24bc_body(ctx, mem);
}

}  // namespace tnrx::game
