// The item grid with its 3-row menu, the side list whose rows carry widget states, and the
// rewards screen (a list, a grid and page buttons).
#include <cmath>
#include <cstdio>

#include "game/menu/overrides/menu_overrides.h"
#include "game/menu/overrides/override_steps.h"
#include "game/override_calls.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {
namespace {

// Guest address of a word holding an object pointer. side_list_override passes that object to a
// guest call to get the flag v.
constexpr uint32_t kSideListOwner = 0x10315F50;

// The side list's highlighted state of a row, by the list's mode m and the game's flag v.
bool side_row_highlighted(uint32_t m, uint32_t v, uint32_t row) {
    // The v test applies in every mode: m = 1 with v = 0 highlights rows 0, 2 and 4, while m = 1
    // with v = 1 highlights row 0 alone. Row 5 is never highlighted.
    return (m == 1 && row == 0) || (m == 2 && (row == 1 || row == 2)) || (m == 3 && (row == 3 || row == 4)) ||
           (v == 0 && (row == 2 || row == 4));
}

}  // namespace

void box_grid_override(GuestContext* ctx, uint8_t* mem) {
    auto& [last_x, last_y] = menu_mouse_state().overrides.box_grid;
    const uint32_t o = ctx->r[3];
    // A null object yields 0xFF, which matches neither branch below, so just the body runs and
    // nothing is read through o.
    const uint8_t mode = o != 0 ? byte(mem, o + 26940) : 0xFF;
    if (mode == 0) {
        static constexpr GridSpec kMenu{422, 360, 0, 54, 220, 25, 1, 3};
        // Calls the hit test directly instead of grid_steps, because the row check has to come
        // between the hit and its effects. The early return drops the hit whole: no cursor write,
        // no sound and no confirm.
        const GridHit hit = hit_test_grid(kMenu, 3, last_x, last_y);
        // Rows 0 and 1 count only while the game offers them.
        if ((hit.index == 0 || hit.index == 1) && word(mem, o + 26968) == 0)
            return guest_021efa70_body(ctx, mem);
        if (hit.index >= 0 && (hit.moved || hit.clicked) && hit.index != byte(mem, o + 26942)) {
            put_byte(mem, o + 26942, static_cast<uint8_t>(hit.index));
            play_cursor_sound(ctx, mem);
        }
        // Outside the change test, so clicking the row that is already selected still confirms.
        if (hit.clicked) press_confirm();
    } else if (mode == 1 || mode == 2) {
        const int32_t cols = s16(mem, o + 26996), rows = s16(mem, o + 26998);
        // Besides skipping an empty grid, this keeps zero out of the % and / by cols in the
        // lambda.
        if (cols > 0 && rows > 0) {
            const GridSpec grid{1236, 222, 52.2f, 52, 25, 25, cols, rows};
            // The row is at +26958 and the column at +26941. With 6 columns, row 2 and column 3
            // give 15; writing 15 back gives column 3 and row 2.
            const int32_t cursor = s16(mem, o + 26958) * cols + byte(mem, o + 26941);
            grid_steps(ctx, mem, grid, cols * rows, cursor, last_x, last_y, Confirm::press, [&](int32_t i) {
                put_byte(mem, o + 26941, static_cast<uint8_t>(i % cols));
                put_s16(mem, o + 26958, i / cols);
                // The flat index is stored a second time at +26956, so the three fields must
                // change together to agree.
                put_s16(mem, o + 26956, i);
            });
        }
    }
    guest_021efa70_body(ctx, mem);
}

void side_list_override(GuestContext* ctx, uint8_t* mem) {
    auto& [last_x, last_y] = menu_mouse_state().overrides.side_list;
    MenuMouseState& s = menu_mouse_state();
    s.pointer_screen_seen.store(true, std::memory_order_relaxed);
    const uint32_t o = ctx->r[3];
    const uint32_t w = word(mem, kSideListOwner);
    float px = 0, py = 0;
    // When any test fails the body runs at once and pending clicks stay untaken. The seen flag is
    // already set by then.
    if (o == 0 || w == 0 || !can_press() || !menu_pointer_xy(px, py)) return guest_026ad984_body(ctx, mem);
    // The rows are unevenly spaced, so no constant step fits them. The closest centres, 612 and
    // 671, are 59 apart and the bands reach 26 either way, so at most one row matches. A y of 480
    // is 9 from 489 and gives row 2.
    static constexpr float kCentres[6] = {269, 429, 489, 612, 671, 758};
    int32_t row = -1;
    if (1416 <= px && px <= 1795)
        for (int32_t r = 0; r < 6; ++r)
            if (std::fabs(py - kCentres[r]) <= 26) row = r;
    const bool moved = pointer_moved(px, py, last_x, last_y);
    // take_all_clicks stands on the left so that clicks beside the rows are used up too; with the
    // operands swapped they would stay pending.
    const bool clicked = take_all_clicks() > 0 && row >= 0;
    const uint32_t urow = static_cast<uint32_t>(row);
    if (row >= 0 && (moved || clicked) && urow != word(mem, o + 1028)) {
        const uint32_t v = call_saved(ctx, mem, guest_0219c830, {w, 639});
        // old must be read before +1036 is overwritten at the end of this block, since it names
        // the row whose widget has to be reset.
        const uint32_t m = word(mem, o + 1024), old = word(mem, o + 1036);
        put_word(mem, o + 1032, urow);
        put_word(mem, o + 1028, urow);
        // Widget words start at +740, four bytes per row, so row 3 uses +752. The newly selected
        // row gets state 36 if highlighted and 1 if not; the row being left gets 3 or 0.
        call_saved(ctx, mem, guest_026acbb8,
                   {o, word(mem, o + 740 + 4 * urow), side_row_highlighted(m, v, urow) ? 36u : 1u});
        // The unsigned comparison also rejects 0xFFFFFFFF, so a value that is no row never indexes
        // the widget words. The second test keeps the new row from being reset at once.
        if (old <= 5 && old != urow)
            call_saved(ctx, mem, guest_026acbb8,
                       {o, word(mem, o + 740 + 4 * old), side_row_highlighted(m, v, old) ? 3u : 0u});
        put_word(mem, o + 1036, urow);
        play_cursor_sound(ctx, mem);
    }
    // One press however many clicks were taken, sent after the cursor has moved.
    if (clicked) press(0x8000);
    guest_026ad984_body(ctx, mem);
}

void rewards_override(GuestContext* ctx, uint8_t* mem) {
    auto& [last_x, last_y] = menu_mouse_state().overrides.rewards;
    uint64_t& signature = menu_mouse_state().overrides.rewards_signature;
    MenuMouseState& s = menu_mouse_state();
    const uint32_t o = ctx->r[4];
    // Leaves before the dialog mark and the probe, which both belong to a real screen object.
    if (o == 0) return guest_02180870_body(ctx, mem);
    const uint32_t state = word(mem, o + 12276);
    const uint8_t sub = byte(mem, o + 2);
    s.dialog_seen.store(true, std::memory_order_relaxed);
    // Builds a key from the screen state instead of a caller address: state 5, sub 2 gives
    // 0xE1000502. The modulo keeps the state from spilling into the top byte.
    if (s.learn) add_direction_reader(0xE1000000u + (state % 65536u) * 256u + sub);
    if (s.probe) {
        // Packs the state's low 16 bits and six bytes into separate parts of 64 bits, so a change
        // in any of them prints one line and an unchanged screen prints none.
        const uint64_t now = (uint64_t{state & 0xFFFFu} << 48) | (uint64_t{sub} << 40) |
                             (uint64_t{byte(mem, o + 12390)} << 32) | (uint64_t{byte(mem, o + 12391)} << 24) |
                             (uint64_t{byte(mem, o + 12403)} << 16) | (uint64_t{byte(mem, o + 12405)} << 8) |
                             byte(mem, o + 12423);
        if (now != signature)
            std::printf("menu probe: frame %u rewards state %u sub %u cursor %u/%u grid %u,%u yes/no %u\n",
                        s.menu_frame.load(), state, sub, byte(mem, o + 12390), byte(mem, o + 12391),
                        byte(mem, o + 12403), byte(mem, o + 12405), word(mem, o + 12420));
        signature = now;
    }
    float px = 0, py = 0;
    if (state == 1 && sub == 0) {
        static constexpr GridSpec kList{510, 289, 0, 56, 180, 25, 1, 3};
        grid_steps(ctx, mem, kList, byte(mem, o + 12391), byte(mem, o + 12390), last_x, last_y,
                   Confirm::press, [&](int32_t i) { put_byte(mem, o + 12390, static_cast<uint8_t>(i)); });
    } else if (state == 1 && sub == 1) {
        static constexpr GridSpec kGrid{1288, 250, 52, 52, 25, 25, 8, 6};
        const int32_t cursor = byte(mem, o + 12399) * 8 + byte(mem, o + 12398);
        // The object stores a row count, hence the times 8: 3 rows make 24 cells. The cursor is
        // flat as well, row 2 and column 5 giving 21.
        grid_steps(ctx, mem, kGrid, byte(mem, o + 12402) * 8, cursor, last_x, last_y, Confirm::press,
                   [&](int32_t i) {
                       put_byte(mem, o + 12399, static_cast<uint8_t>(i / 8));
                       put_byte(mem, o + 12398, static_cast<uint8_t>(i % 8));
                   });
    } else if (state == 5) {
        if (can_press() && menu_pointer_xy(px, py) && s.pending_clicks.load() > 0) {
            const bool row = std::fabs(py - 140) < 45;
            const bool previous = row && std::fabs(px - 1372) < 60, next = row && std::fabs(px - 1612) < 60;
            // Handles clicks one at a time, so two quick clicks on a button turn two pages.
            while (take_click()) {
                if (!previous && !next) {
                    press(0x8000);
                    continue;
                }
                const uint32_t n = byte(mem, o + 12391);
                // With fewer than two pages there is nothing to turn, and n = 0 must not reach the
                // modulo below. The click is still used up.
                if (n < 2) continue;
                const uint32_t v = byte(mem, o + 12390);
                // Wraps at both ends. Adding n before subtracting keeps the unsigned value from
                // going below zero: with 3 pages, previous from 0 is (0 + 3 - 1) % 3 = 2, and next
                // from 2 is 0.
                put_byte(mem, o + 12390, static_cast<uint8_t>(next ? (v + 1) % n : (v + n - 1) % n));
                play_cursor_sound(ctx, mem);
            }
        }
    } else if (can_press() && menu_pointer_xy(px, py)) {
        while (take_click()) press(0x8000);
    }
    // Reached from every state branch. States without a layout above turn each click into a press
    // wherever the pointer is.
    guest_02180870_body(ctx, mem);
}

}  // namespace tnrx::game
