/*
 * Turns pointer hover and clicks into menu input. drive_table_screen hit-tests the recognised
 * screen and records targets in MenuMouseState; act then works them off with at most one button
 * tap per call, in the order tab, cursor, level, steps, confirm. The cursor is read from guest
 * memory again on each call, so the effect of one tap is seen before the next is chosen.
 * drive_slider and drive_two_button_choice write their values straight into guest memory and press
 * a button only to confirm.
 */
#include "game/menu/table_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/guest_data.h"
#include "game/menu/menu_frame.h"
#include "game/menu/menu_mouse.h"
#include "game/menu/menu_screens.h"
#include "game/override_calls.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kConfirm = 0x8000, kDown = 0x0100, kUp = 0x0200, kRight = 0x0400, kLeft = 0x0800;

// One-byte cursors are unsigned, while two-byte ones are sign-extended, so a stored FFFF reads as
// -1. Other widths read a full word.
int32_t read_cursor(const uint8_t* mem, uint32_t address, int32_t width) {
    if (width == 1) return byte(mem, address);
    if (width == 2) return static_cast<int16_t>(half(mem, address));
    return static_cast<int32_t>(word(mem, address));
}

// Asks the stored position with the pointer held for handlers; false without one.
bool pointer_px(float& px, float& py) {
    MenuMouseState& s = menu_mouse_state();
    s.pointer_active.exchange(3);
    float x = 0, y = 0;
    if (!s.pointer.position || !s.pointer.position(x, y)) {
        // Without a position a click cannot be matched to an entry, so it is dropped instead of
        // acting later at some other place.
        drop_clicks();
        return false;
    }
    // The position is a fraction of the screen, scaled to the 1920 by 1080 space of the
    // rectangles: (0.5, 0.5) becomes (960, 540).
    px = x * 1920.0f;
    py = y * 1080.0f;
    return true;
}

void clear_targets(MenuMouseState& s) {
    s.target = -1;
    s.level_target = -1;
    s.tab_target = -1;
    s.step_count = 0;
    s.confirm_pending = false;
}

// Records what a click asks for; act carries it out over later calls. e is the entry under the
// pointer, or -1 for none or a disabled one, and over tells whether px and py are a real position.
void take_table_click(MenuMouseState& s, const MenuScreen& r, int32_t e, bool over, float px, float py) {
    if (e < 0) {
        if (!over) return;
        for (size_t j = 0; j < r.tabs.size(); ++j)
            if (r.tabs[j].contains(px, py)) {
                s.tab_target = static_cast<int32_t>(j);
                // Switching tabs by a click outside the entries cancels a pending move, which was
                // meant for the old tab.
                s.target = -1;
                s.confirm_pending = false;
            }
        return;
    }
    for (size_t j = 0; j < r.tabs.size(); ++j)
        if (r.tabs[j].contains(px, py)) {
            s.tab_target = static_cast<int32_t>(j);
            s.confirm_pending = false;
        }
    s.target = e;
    // Only x is tested, as the entry hit already settles the row. Equal bar ends mean that the
    // screen has no bar.
    if (r.bar_x1 > r.bar_x0 && r.bar_x0 <= px && px <= r.bar_x1) {
        if (r.level_max != 0) {
            int32_t level = 0;
            // Level 1 is centred on level_base. With base 1000 and step 50, x 1000 gives 1.5, cut
            // to 1; x 1025 gives 2; x 960 gives 0.7, cut to 0. Further left than 950 stays 0
            // without the conversion.
            if (!(px < r.level_base - r.level_step))
                level = static_cast<int32_t>((px - r.level_base) / r.level_step + 1.5f);
            s.level_target = std::clamp(level, 0, r.level_max);
        } else {
            // The right half of the bar counts up and the left half down, so quick clicks add up
            // and opposite ones cancel.
            s.step_count += px >= (r.bar_x0 + r.bar_x1) * 0.5f ? 1 : -1;
        }
    } else if (e == r.step_rect) {
        s.step_count += 1;
    } else if (r.confirm_on_click == 1) {
        s.confirm_pending = true;
    }
}

// The move toward target from entry g; false when no button applies (same cell).
bool move_button(const MenuScreen& r, int32_t g, int32_t target, uint32_t& button) {
    // Without cells the entries form one line and index order gives the direction. The caller has
    // already ruled out g equal to target.
    if (r.cells.empty()) {
        if (r.horizontal) button = g < target ? kRight : kLeft;
        else button = g < target ? kDown : kUp;
        return true;
    }
    // The casts turn a negative index into a huge one, so this test rejects it as well.
    if (static_cast<size_t>(g) >= r.cells.size() || static_cast<size_t>(target) >= r.cells.size())
        return false;
    const MenuCell& from = r.cells[static_cast<size_t>(g)];
    const MenuCell& to = r.cells[static_cast<size_t>(target)];
    // Rows are settled before columns: from row 0, column 0 to row 2, column 1 the successive
    // calls give down, down, right.
    if (from.row != to.row) button = from.row < to.row ? kDown : kUp;
    else if (from.column != to.column) button = from.column < to.column ? kRight : kLeft;
    else return false;
    return true;
}

// Does the first unfinished stage and returns after its tap, so later stages wait until earlier
// ones are done. h is the cursor as the game holds it, after the modulus; g is the matching entry
// index, or -1.
void act(MenuMouseState& s, const MenuScreen& r, const uint8_t* mem, uint32_t obj, int32_t count, int32_t h,
         int32_t g) {
    // Tab.
    if (s.tab_target >= 0) {
        const int32_t tab = static_cast<int16_t>(half(mem, obj + static_cast<uint32_t>(r.tab_offset)));
        if (tab != s.tab_target && tab >= 0 && tab < static_cast<int32_t>(r.tabs.size())) {
            // At most four presses are spent on a tab. After that the tab target is dropped and
            // the stages below go on in the same call.
            if (s.tries++ < 4) {
                s.pointer.press_buttons(tab < s.tab_target ? kRight : kLeft);
                s.cooldown = 5;
                return;
            }
        }
        // tries is shared with the cursor move, which must start counting from zero.
        s.tab_target = -1;
        s.tries = 0;
    }
    // Range.
    if (s.target >= count || g < 0 || g >= count) {
        // The cursor is on no known entry or the target is beyond the current count, so no
        // direction can be worked out and the pending work is dropped.
        s.target = -1;
        s.confirm_pending = false;
        s.step_count = 0;
        s.level_target = -1;
        return;
    }
    // Give up on a press that did not move the cursor, or after too many.
    if (s.move_from >= 0 && ((s.move_from == h && g != s.target) || s.tries++ >= 2 * count + 2)) {
        // move_from holds the cursor before the last move tap; finding it unchanged means that the
        // tap had no effect. Otherwise the limit ends a move that never arrives: with 5 entries,
        // counting from zero, the thirteenth check gives up.
        s.target = -1;
        s.confirm_pending = false;
        s.move_from = -1;
        s.tries = 0;
    }
    // Move.
    s.move_from = -1;
    if (s.target < 0) {
        s.tries = 0;
    } else if (g != s.target && r.cursor_offset != 0) {
        uint32_t button = 0;
        if (!move_button(r, g, s.target, button)) {
            s.target = -1;
            return;
        }
        // Kept for the next call, which compares it with the cursor it then reads.
        s.move_from = h;
        log_menu_tap(r, h, button);
        return;
    }
    // Level.
    if (s.level_target >= 0) {
        // The levels are an array of words in the screen object, one for each entry: entry 3 is 12
        // bytes past levels_offset.
        const int32_t v = static_cast<int32_t>(word(
            mem, s.screen_object + 4 * static_cast<uint32_t>(g) + static_cast<uint32_t>(r.levels_offset)));
        if (v == s.level_target || v < 0 || v > r.level_max) {
            // Either the level is reached, or the word read is outside 0 to level_max and pressing
            // towards the target makes no sense.
            s.level_target = -1;
        } else {
            log_menu_tap(r, h, v < s.level_target ? kRight : kLeft);
            return;
        }
    }
    // Steps.
    if (s.step_count != 0) {
        const uint32_t button = s.step_count < 0 ? kLeft : kRight;
        if (s.probe)
            std::printf("menu probe: frame %u %s tap %X (cursor %d, target %d)\n", s.menu_frame.load(),
                        r.name, button, h, s.target);
        s.pointer.press_buttons(button);
        // The next five calls of drive_table_screen only count this down; the sixth may act again.
        s.cooldown = 5;
        // Moves towards zero from either side: -2 gives two left presses, 2 gives two right ones.
        s.step_count += s.step_count < 0 ? 1 : -1;
        return;
    }
    // Confirm.
    if (s.confirm_pending) log_menu_tap(r, h, kConfirm);
    // Clearing the reached target frees the cursor for the buttons until the pointer moves over an
    // entry or clicks again.
    s.target = -1;
    s.confirm_pending = false;
}

bool differs(float a, float b) { return !(a == b); }

}  // namespace

// Runs once per action frame: reads the cursor, hit-tests the pointer, records hover and clicks,
// and only then lets act press something.
void drive_table_screen(uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    if (s.screen == nullptr) {
        // Targets are indices into the screen that has gone and would point at the wrong entries
        // of the next one.
        clear_targets(s);
        return;
    }
    const MenuScreen& r = *s.screen;
    const uint32_t obj = r.use_menu_object == 1 ? word(mem, kMenuObjectWord) : s.screen_object;
    int32_t count = static_cast<int32_t>(r.rects.size());
    // The game may show fewer entries than the table has rectangles: 10 rectangles and a count
    // byte of 6 leave 6.
    if (r.count_offset != 0 && obj != 0)
        count = std::min<int32_t>(count, byte(mem, obj + static_cast<uint32_t>(r.count_offset)));
    int32_t cursor = 0;
    if (&r == &message_box_screen) cursor = s.message_choice.load();
    else if (obj != 0 && r.cursor_offset != 0)
        cursor = read_cursor(mem, obj + static_cast<uint32_t>(r.cursor_offset), r.cursor_width);
    // On paged lists the cursor runs through all pages: 13 with modulus 10 is entry 3 of its page.
    const int32_t h = r.cursor_modulus != 0 ? cursor % r.cursor_modulus : cursor;
    // With a cursor map, g is the position whose value equals h. A cursor missing from the map
    // leaves -1, which makes act drop its targets.
    int32_t g = -1;
    if (r.cursor_map.empty()) g = h;
    else
        for (size_t i = 0; i < r.cursor_map.size(); ++i)
            if (r.cursor_map[i] == h) g = static_cast<int32_t>(i);

    float px = 0, py = 0;
    const bool over = pointer_px(px, py);
    int32_t e = -1;
    if (over) {
        for (size_t i = 0; i < r.rects.size(); ++i)
            if (r.rects[i].contains(px, py)) {
                // Where rectangles overlap, the first in the table wins.
                e = static_cast<int32_t>(i);
                break;
            }
        if (e >= 0 && r.disabled_offset != 0) {
            const int32_t page = static_cast<int16_t>(half(mem, obj + static_cast<uint32_t>(r.page_offset)));
            // The flags run on across pages: page 2, modulus 10 and entry 3 read byte 23. The top
            // bit makes the entry count as not hit.
            const uint32_t flag = obj + static_cast<uint32_t>(r.disabled_offset) +
                                  static_cast<uint32_t>(page * r.cursor_modulus + e);
            if (byte(mem, flag) & 0x80) e = -1;
        }
    } else {
        px = py = 0;
    }

    if (s.probe && (&r != s.probe_screen || cursor != s.probe_cursor)) {
        const uint32_t sub = s.screen_object != 0 ? word(mem, s.screen_object + 656) : 0;
        const uint32_t creation = s.creation_object.load();
        const uint32_t mode = creation != 0 ? word(mem, creation + 2164) : 0;
        std::printf("menu probe: frame %u screen %s cursor %d sub %u mode %u\n", s.menu_frame.load(), r.name,
                    cursor, sub, mode);
    }
    s.probe_screen = &r;
    s.probe_cursor = cursor;

    if (over) {
        // Hover sets a target only when the pointer has moved, so a resting pointer does not pull
        // the cursor back from where the buttons took it.
        if ((differs(px, s.last_x) || differs(py, s.last_y)) && e >= 0) s.target = e;
        s.last_x = px;
        s.last_y = py;
    }
    while (take_click()) take_table_click(s, r, e, over, px, py);

    // Tested after hover and clicks are recorded, so that input during the cooldown is delayed and
    // not lost.
    if (s.cooldown > 0) {
        --s.cooldown;
        return;
    }
    if (!s.pointer.press_buttons) return;
    act(s, r, mem, obj, count, h, g);
}

void drive_slider(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    if (s.slider == nullptr) return;
    const SliderSpec& w = *s.slider;
    const uint32_t o = s.screen_object;
    float px = 0, py = 0;
    if (!pointer_px(px, py)) return;
    const bool two_d = w.y_offset != 0;
    // The margins around the control make its ends easy to reach; positions in them are clamped to
    // the end values below.
    bool inside = w.x0 - 24 <= px && px <= w.x0 + w.w + 24;
    if (two_d) inside = inside && w.y0 - 24 <= py && py <= w.y0 + w.h + 24;
    else inside = inside && w.y0 - 28 <= py && py <= w.y0 + 28;
    const bool moved = differs(px, s.slider_last_x) || differs(py, s.slider_last_y);
    // Stored even when the pointer is outside, so that only real movement counts once it comes in.
    s.slider_last_x = px;
    s.slider_last_y = py;
    bool clicked = false;
    while (take_click())
        if (inside) clicked = true;
    if (!inside || !(moved || clicked)) return;

    // With x0 100, width 400 and range 10, x 300 gives 0.5 and the value 5, while x 90 gives 0.
    const float fx = std::clamp((px - w.x0) / w.w, 0.0f, 1.0f);
    float fy = 0;
    bool changed;
    const uint32_t ax = o + static_cast<uint32_t>(w.x_offset);
    if (two_d) {
        fy = std::clamp((py - w.y0) / w.h, 0.0f, 1.0f);
        const float vx = std::round(w.x_range * fx), vy = std::round(w.y_range * fy);
        const uint32_t ay = o + static_cast<uint32_t>(w.y_offset);
        changed = differs(vx, single(mem, ax)) || differs(vy, single(mem, ay));
        // Two-dimensional controls hold floats, one-dimensional ones a whole number in a word.
        put_single(mem, ax, vx);
        put_single(mem, ay, vy);
    } else {
        const int32_t v = static_cast<int32_t>(std::round(w.x_range * fx));
        changed = v != static_cast<int32_t>(word(mem, ax));
        put_word(mem, ax, static_cast<uint32_t>(v));
    }
    if (changed) {
        if (s.probe)
            std::printf("menu probe: frame %u analog %s %.0f, %.0f\n", s.menu_frame.load(), w.name,
                        static_cast<double>(fx * w.x_range), static_cast<double>(fy * w.y_range));
        // The guest update runs only when a stored value differs, with the screen object in r3 and
        // all registers restored after it.
        call_saved(ctx, mem, w.update, {o}, true);
    }
    if (clicked && s.pointer.press_buttons) s.pointer.press_buttons(kConfirm);
}

void drive_two_button_choice(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t g = word(mem, kGameObjectWord);
    const uint32_t m = word(mem, kMenuObjectWord);
    // Both objects must exist before their bytes are read; the further tests limit this to one
    // state of one sub-menu.
    if (g == 0 || m == 0 || byte(mem, g + 0x48) == 0 || byte(mem, m + 0x4C) == 0) return;
    if (byte(mem, m + 0x34) != 1 || byte(mem, m + 0x52) != 5 || byte(mem, m + 0x35) != 0) return;
    static constexpr GridSpec kChoice{810, 666, 301, 0, 102, 22, 2, 1};
    const GridHit hit = hit_test_grid(kChoice, 2, s.choice_last_x, s.choice_last_y);
    if (hit.index < 0 || !(hit.moved || hit.clicked)) return;
    // The word at 0x204 is the chosen index, so the sound plays only on a real change, while a
    // click confirms either way.
    if (static_cast<uint32_t>(hit.index) != word(mem, m + 0x204)) {
        put_word(mem, m + 0x204, static_cast<uint32_t>(hit.index));
        play_cursor_sound(ctx, mem);
    }
    if (hit.clicked && s.pointer.press_buttons) s.pointer.press_buttons(kConfirm);
}

}  // namespace tnrx::game
