/*
 * Fits a seventh entry into the eight-row item box menu, shows its preview and lets the pointer
 * drive the menu. box_menu_gui_override permutes the widget arrays around the original body,
 * restores them and then fixes plates and texts. For a new GUI object it also records layout
 * objects in ItemSetState, which box_row_shift_override moves by one row pitch while a countdown
 * renewed by menu updates is above 0. item_set_list_override shows or takes down the preview and
 * places the submenu. A count of 7 at state + 0xC marks the menu with the extra entry.
 */
#include "game/items/item_box_gui.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "game/guest_data.h"
#include "game/items/item_set_state.h"
#include "game/items/item_set_tools.h"
#include "game/menu/menu_mouse.h"
#include "game/override_calls.h"
#include "runtime/guest_tables.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::game {
namespace {

// Bounds both tree walks, so widget links that form a loop cannot hang the game.
constexpr uint32_t kWidgetLimit = 600;
constexpr uint32_t kInterfaceManager = 0x10314578;
constexpr uint32_t kLayoutTypeA = 0x100A7F30;
constexpr uint32_t kLayoutTypeB = 0x100A7CB0;
constexpr float kRowPitch = 54.0f;

// The menu entry each of the eight rows shows, with the extra entry and without.
constexpr int kRowEntryWithSets[8] = {0, 1, 2, 6, -1, 3, 4, 5};
// -1 marks a row with no entry. The plain menu has its first gap at row 3; with Item Sets, entry 6
// takes row 3 and the gap moves to row 4.
constexpr int kRowEntryPlain[8] = {0, 1, 2, -1, 3, 4, 5, -1};

using Words = std::array<uint32_t, 8>;

Words read_words(const uint8_t* mem, uint32_t array) {
    Words w{};
    for (uint32_t i = 0; i < 8; ++i) w[i] = word(mem, array + 4 * i);
    return w;
}

void write_words(uint8_t* mem, uint32_t array, const Words& w) {
    for (uint32_t i = 0; i < 8; ++i) put_word(mem, array + 4 * i, w[i]);
}

// Item Sets onto row 3, the entries 3 to 5 onto rows 5 to 7.
void rotate_rows(uint8_t* mem, uint32_t array, const Words& kept) {
    // Slots 4 to 6 carry entries 3 to 5 and get the widgets of rows 5 to 7; slot 7 carries entry 6
    // and gets row 3's, and the gap slot 3 gets row 4's. Each widget is used exactly once.
    Words w = kept;
    w[3] = kept[4];
    w[4] = kept[5];
    w[5] = kept[6];
    w[6] = kept[7];
    w[7] = kept[3];
    write_words(mem, array, w);
}

void show_plate(GuestContext* ctx, uint8_t* mem, uint32_t gui, uint32_t plate, bool shown) {
    if (plate != 0) call_saved(ctx, mem, guest_0228d1b4, {gui, plate, shown ? 1u : 0u});
}

void hide_text(GuestContext* ctx, uint8_t* mem, uint32_t text) {
    if (text != 0) call_saved(ctx, mem, guest_02af349c, {text, 0});
}

void set_visible(uint8_t* mem, uint32_t widget) {
    if (widget != 0) put_word(mem, widget + 0x54, word(mem, widget + 0x54) | 0x1);
}

// Expects texts in row order, as saved before the rotation. A small menu shows only rows 0 to 3,
// so rows 4 to 7 are hidden; otherwise row 4 is the gap and row 7, empty in the plain menu, is
// turned on.
void arrange_rows(GuestContext* ctx, uint8_t* mem, uint32_t gui, uint32_t state, const Words& texts) {
    const uint32_t plates_array = word(mem, gui + 0x2B0);
    const bool small = byte(mem, state + 0x2) != 0;
    if (plates_array != 0) {
        const Words plates = read_words(mem, plates_array);
        show_plate(ctx, mem, gui, plates[3], true);
        if (small) {
            for (int r = 4; r < 8; ++r) {
                show_plate(ctx, mem, gui, plates[r], false);
                hide_text(ctx, mem, texts[r]);
            }
        } else {
            show_plate(ctx, mem, gui, plates[4], false);
            show_plate(ctx, mem, gui, plates[7], true);
            set_visible(mem, texts[7]);
        }
        return;
    }
    if (small) {
        for (int r = 4; r < 8; ++r) hide_text(ctx, mem, texts[r]);
    } else {
        set_visible(mem, texts[7]);
    }
}

// The n-th object (1 = the first) of an object list; 0 past its end.
uint32_t nth_object(const uint8_t* mem, uint32_t list, int n) {
    uint32_t object = word(mem, list + 0x68);
    for (int i = 1; i < n && object != 0; ++i) object = word(mem, object + 0x6C);
    return object;
}

// Objects 2, 3 and 5 of widget 428 and object 1 of widget 593 are picked by position.
// find_box_layout checks the type word before recording one, so an unexpected layout is logged and
// not shifted.
void collect_layout_objects(const uint8_t* mem, uint32_t gui) {
    if (const uint32_t w = find_gui_widget(mem, gui, 428)) {
        const uint32_t list = word(mem, w + 0xFC);
        if (list == 0) {
            std::printf("item sets: box menu layout object not found (instance %08X)\n", w);
        } else {
            find_box_layout(mem, w, list, nth_object(mem, list, 2), kLayoutTypeA);
            find_box_layout(mem, w, list, nth_object(mem, list, 3), kLayoutTypeA);
            find_box_layout(mem, w, list, nth_object(mem, list, 5), kLayoutTypeB);
        }
    }
    if (const uint32_t w = find_gui_widget(mem, gui, 593)) {
        const uint32_t list = word(mem, w + 0xFC);
        find_box_layout(mem, w, list, list != 0 ? nth_object(mem, list, 1) : 0, kLayoutTypeA);
    }
}

// The item list window that shows the preview; 0 when there is none.
uint32_t find_list_window(GuestContext* ctx, uint8_t* mem) {
    const uint32_t window = call_saved(ctx, mem, guest_0213f040, {word(mem, kInterfaceManager), 2});
    return window != 0 ? word(mem, window + 0x94) : 0;
}

void call_window_slot(GuestContext* ctx, uint8_t* mem, uint32_t window, uint32_t shown) {
    // The window's first word points to its function table; the entry at 0xE4 is called with 1 to
    // show and 0 to take down.
    call_saved_at(ctx, mem, word(mem, word(mem, window) + 0xE4), {window, shown});
}

// The caller has checked k and that the preview holds chooser_slots items. The two guest lists are
// allocated on first use and then reused: 32 items of 4 bytes, and eight rows of 24 bytes.
void show_preview(GuestContext* ctx, uint8_t* mem, ItemSetState& s, uint32_t k) {
    const uint32_t window = find_list_window(ctx, mem);
    if (window == 0) return;
    if (s.list_items == 0) s.list_items = alloc_hle_object(144, 16);
    if (s.list_rows == 0) s.list_rows = alloc_hle_object(208, 16);
    const std::vector<ItemSlot>& preview = s.previews[k];
    for (uint32_t j = 0; j < 32; ++j) {
        // Items past the chooser's size are written as default slots, which replaces what a longer
        // earlier preview left.
        const ItemSlot slot = j < s.chooser_slots ? preview[j] : ItemSlot{};
        put_half(mem, s.list_items + 4 * j, slot.item);
        put_half(mem, s.list_items + 4 * j + 2, slot.count);
    }
    // Rounds up to whole pages, and the modulo wraps the page: 20 slots make 3 pages, so page 4
    // shows page 1.
    const uint32_t pages = (s.chooser_slots + 7) / 8;
    const uint32_t g = s.page % pages;
    for (uint32_t n = 0; n < 8; ++n) {
        const uint32_t row = s.list_rows + 24 * n;
        for (uint32_t b = 0; b < 24; ++b) put_byte(mem, row + b, 0);
        put_byte(mem, row + 2, 1);
        // The slot index counts across pages: row 2 of page 1 is slot 10.
        put_half(mem, row + 4, static_cast<uint16_t>(g * 8 + n));
    }
    const uint32_t manager = word(mem, kInterfaceManager);
    if (const uint32_t flag = call_saved(ctx, mem, guest_0214218c, {manager, 0})) put_word(mem, flag, 6);
    put_half(mem, window + 0x3F4, 8);
    call_saved(ctx, mem, guest_0203787c, {window + 0x2D4, 0});
    call_saved(ctx, mem, guest_02037600, {window + 0x2D4, 3, 0});
    put_byte(mem, window + 0xD, byte(mem, window + 0xD) | 0x10);
    call_window_slot(ctx, mem, window, 1);
    call_saved(ctx, mem, guest_0265e308, {window, 0, 0, 0});
    call_saved(ctx, mem, guest_0265f010, {window, 1, 0, 0});
    call_saved(ctx, mem, guest_0265fae4, {window, 8, 0, 0});
    put_half(mem, window + 0x52C, 0);
    // The ninth argument is the first word on the guest stack of the lowered frame.
    put_word(mem, ctx->r[1] - 64 + 8, 8);
    // The page is passed counting from 1. 0xC0 is 8 * 24, the first byte after the rows.
    call_saved(ctx, mem, guest_026611b8,
               {window, s.list_items, s.list_rows, g + 1, pages, 0, 0x800, s.list_rows + 0xC0}, true);
    put_byte(mem, window + 0xD, byte(mem, window + 0xD) | 0x3);
    s.shown_preview = static_cast<int>(k);
}

void take_down_preview(GuestContext* ctx, uint8_t* mem, ItemSetState& s) {
    // Cleared first, so the take-down runs once even when no window is found.
    s.shown_preview = -1;
    if (const uint32_t flag = call_saved(ctx, mem, guest_0214218c, {word(mem, kInterfaceManager), 0}))
        put_word(mem, flag, 0);
    if (const uint32_t window = find_list_window(ctx, mem)) call_window_slot(ctx, mem, window, 0);
}

void place_widget(GuestContext* ctx, uint8_t* mem, uint32_t owner, uint32_t id, float y) {
    const uint32_t widget = call_saved(ctx, mem, guest_02a72ce8, {owner, id, 1});
    if (widget == 0) return;
    // y travels in the float register f1, so the context is saved and restored here by hand.
    const GuestContext saved = *ctx;
    ctx->r[3] = widget;
    ctx->f[1].ps0 = static_cast<double>(y);
    guest_02adef64(ctx, mem);
    *ctx = saved;
}

void place_submenu(GuestContext* ctx, uint8_t* mem, uint32_t owner, uint32_t state) {
    const uint16_t cursor = half(mem, state + 0x6);
    if (half(mem, state + 0xC) != 7 || byte(mem, state + 0x3) != 0 ||
        static_cast<int16_t>(half(mem, state + 0xA)) <= 0 || cursor < 3 || cursor > 6)
        return;
    // Turns the cursor's entry into its row: entry 6 sits on row 3, entries 3 to 5 on rows 5 to 7.
    const float r = cursor == 6 ? 3.0f : static_cast<float>(cursor + 2);
    const float c = single(mem, 0x1005C520), d = single(mem, 0x1005C524), e = single(mem, 0x1005C530),
                f = single(mem, 0x1005C534);
    const float s = static_cast<float>(static_cast<int16_t>(half(mem, state + 0xE)));
    const float a = static_cast<float>(static_cast<int32_t>(word(mem, owner + 0x418)));
    const float b = static_cast<float>(static_cast<int32_t>(word(mem, owner + 0x41C)));
    const float m = r * c;
    const float top = a + m;
    const float bottom = s * c + d + top;
    // When bottom passes the limit f, the widgets move up by the excess: bottom 130 against f =
    // 100 gives -30. Otherwise the fixed offset e applies.
    const float adjust = f < bottom ? f - bottom : e;
    place_widget(ctx, mem, owner, 559, top + adjust);
    place_widget(ctx, mem, owner, 474, adjust + m + b);
    place_widget(ctx, mem, owner, 600, adjust + m + b);
}

struct Placed {
    uint32_t widget;
    float x, y;  // relative to the parent
};

// The screen position of a widget of the GUI object's tree (the sum of its own and its
// ancestors' x and y); false when it is not among the first 600 widgets.
bool widget_position(const uint8_t* mem, uint32_t gui, uint32_t target, float& x, float& y) {
    std::vector<Placed> stack;
    if (const uint32_t root = word(mem, gui + 0xF4)) stack.push_back({root, 0, 0});
    for (uint32_t taken = 0; !stack.empty() && taken < kWidgetLimit; ++taken) {
        const Placed p = stack.back();
        stack.pop_back();
        const float wx = p.x + single(mem, p.widget + 0xA0);
        const float wy = p.y + single(mem, p.widget + 0xA4);
        if (p.widget == target) {
            x = wx;
            y = wy;
            return true;
        }
        // The child is pushed last and so taken first, which walks a subtree before the next
        // sibling. A sibling starts from the parent's position p.x, p.y, a child from this
        // widget's own.
        if (const uint32_t sibling = word(mem, p.widget + 0x64)) stack.push_back({sibling, p.x, p.y});
        if (const uint32_t child = word(mem, p.widget + 0x60)) stack.push_back({child, wx, wy});
    }
    return false;
}

}  // namespace

uint32_t find_gui_widget(const uint8_t* mem, uint32_t gui, uint32_t id) {
    std::vector<uint32_t> stack;
    if (const uint32_t root = word(mem, gui + 0xF4)) stack.push_back(root);
    for (uint32_t taken = 0; !stack.empty() && taken < kWidgetLimit; ++taken) {
        const uint32_t w = stack.back();
        stack.pop_back();
        if (word(mem, w + 0x4) == id) return w;
        if (const uint32_t sibling = word(mem, w + 0x64)) stack.push_back(sibling);
        if (const uint32_t child = word(mem, w + 0x60)) stack.push_back(child);
    }
    return 0;
}

void find_box_layout(const uint8_t* mem, uint32_t owner, uint32_t list, uint32_t object, uint32_t tag) {
    if (object != 0 && word(mem, object) == tag) {
        // Base and last y start equal, so the first shift does not mistake the object for one the
        // game has moved.
        const float y = single(mem, object + 0x84);
        item_set_state().shift_records.push_back({owner, list, object, tag, y, y});
        return;
    }
    std::printf("item sets: box menu layout object not found (instance %08X)\n", owner);
}

void item_box_pointer(GuestContext* ctx, uint8_t* mem, uint32_t gui, uint32_t state) {
    if (byte(mem, state) != 2 || half(mem, state + 0xA) != 0) return;
    ItemSetState& s = item_set_state();
    if (!s.probe_read) {
        s.probe = menu_probe_enabled();
        s.probe_read = true;
    }
    float px = 0, py = 0;
    const bool pointer = menu_pointer_xy(px, py);
    if (!pointer) px = py = 0;
    const uint16_t count = half(mem, state + 0xC);
    const bool small = byte(mem, state + 0x2) != 0;
    int option = -1;
    if (const uint32_t plates = word(mem, gui + 0x2B0)) {
        for (int r = 0; r < 8; ++r) {
            const int entry = (count == 7 ? kRowEntryWithSets : kRowEntryPlain)[r];
            if (entry < 0 || entry >= count || (small && r >= 4)) continue;
            float x = 0, y = 0;
            const uint32_t plate = word(mem, plates + 4 * r);
            if (plate == 0 || !widget_position(mem, gui, plate, x, y)) continue;
            if (!s.row_log_done)
                std::printf("item box hover: row %d option %d at %.1f, %.1f\n", r, entry, x, y);
            // The hit area is 440 wide and 54 high, the row pitch, so neighbouring rows do not
            // overlap: a plate at y = 100 takes 101 up to but not including 155.
            if (pointer && px >= x && px <= x + 440 && py >= y + 1 && py < y + 55) option = entry;
        }
    }
    s.row_log_done = true;
    bool moved = false;
    if (pointer) {
        moved = px != s.last_pointer_x || py != s.last_pointer_y;
        s.last_pointer_x = px;
        s.last_pointer_y = py;
    }
    if (s.probe && s.hover_set >= 0)
        std::printf("item box hover: set %d, now %d\n", s.hover_set, half(mem, state + 0x6));
    s.hover_set = -1;
    if (s.probe && moved)
        std::printf("item box hover: pointer %.0f,%.0f -> option %d (cursor %d)\n", px, py, option,
                    half(mem, state + 0x6));
    // Only a moving pointer changes the cursor; a resting one would otherwise undo each step made
    // with other controls.
    if (moved && option >= 0 && option != half(mem, state + 0x6)) {
        s.hover_set = option;
        put_half(mem, state + 0x6, static_cast<uint16_t>(option));
        play_menu_sound(ctx, mem, 3);
    }
    // Drains the waiting clicks. The cursor is written before press_confirm() so that the
    // confirmation meets the clicked entry; clicks outside the options are dropped.
    while (take_click()) {
        std::printf("item box hover: click at %.1f, %.1f -> option %d\n", px, py, option);
        if (option < 0) continue;
        if (half(mem, state + 0x6) != option) put_half(mem, state + 0x6, static_cast<uint16_t>(option));
        press_confirm();
    }
}

void box_menu_gui_override(GuestContext* ctx, uint8_t* mem) {
    ItemSetState& s = item_set_state();
    const uint32_t gui = ctx->r[3];
    const uint32_t state = ctx->r[4];
    if (s.dump_gui) dump_box_menu_gui(mem, gui);
    if (half(mem, state + 0xC) != 7) {
        guest_026a6b80_body(ctx, mem);
        item_box_pointer(ctx, mem, gui, state);
        return;
    }
    const uint32_t highlights = word(mem, gui + 0x2AC);
    const uint32_t texts = word(mem, gui + 0x2B8);
    const Words kept_highlights = highlights != 0 ? read_words(mem, highlights) : Words{};
    const Words kept_texts = texts != 0 ? read_words(mem, texts) : Words{};
    if (highlights != 0) rotate_rows(mem, highlights, kept_highlights);
    if (texts != 0) rotate_rows(mem, texts, kept_texts);
    guest_026a6b80_body(ctx, mem);
    item_box_pointer(ctx, mem, gui, state);
    if (highlights != 0) write_words(mem, highlights, kept_highlights);
    if (texts != 0) write_words(mem, texts, kept_texts);
    arrange_rows(ctx, mem, gui, state, kept_texts);
    // The records belong to one GUI object, so a new one discards them before collecting its own.
    if (gui != s.last_gui) {
        s.shift_records.clear();
        s.last_gui = gui;
        collect_layout_objects(mem, gui);
    }
    // Each update renews the eight. Once updates stop, seven more calls for the first record's
    // owner keep the shift and the eighth ends it.
    s.shift_countdown = 8;
    if (s.gui_test) gui_test_step(mem, state);
}

void item_set_list_override(GuestContext* ctx, uint8_t* mem) {
    ItemSetState& s = item_set_state();
    const uint32_t owner = ctx->r[3];
    const uint32_t state = ctx->r[4];
    guest_02687d38_body(ctx, mem);
    if (s.mode != 0 && half(mem, state + 0xA) == 1) {
        const uint32_t k = half(mem, state + 0x8);
        // The size test keeps show_preview's reads in range. If these tests fail, a preview
        // already shown stays, since the else branch belongs to the outer condition.
        if (k <= 4 && s.chooser_pouch != 0 && s.previews[k].size() == s.chooser_slots &&
            guest_memory() != nullptr)
            show_preview(ctx, mem, s, k);
    } else if (s.shown_preview >= 0) {
        take_down_preview(ctx, mem, s);
    }
    place_submenu(ctx, mem, owner, state);
}

void box_row_shift_override(GuestContext* ctx, uint8_t* mem) {
    ItemSetState& s = item_set_state();
    const uint32_t owner = ctx->r[3];
    // Only the first record's owner counts down, because several owners share the countdown and
    // would otherwise use it up faster.
    if (!s.shift_records.empty() && s.shift_records.front().owner == owner && s.shift_countdown > 0)
        --s.shift_countdown;
    const float shift = s.shift_countdown > 0 ? kRowPitch : 0.0f;
    for (ShiftRecord& r : s.shift_records) {
        // A changed type word means the object is no longer the recorded one, so it is left alone.
        if (r.owner != owner || word(mem, r.object) != r.tag) continue;
        const float y = single(mem, r.object + 0x84);
        // Take base 100 shown at 154: reading 154 keeps the base and writes nothing, while reading
        // 120 makes 120 the new base and moves the object to 174.
        if (!(y == r.last_y)) r.base_y = y;  // the game placed the object anew
        const float moved = r.base_y + shift;
        r.last_y = moved;
        if (!(moved == y)) {
            put_single(mem, r.object + 0x84, moved);
            put_word(mem, r.object + 0x54, word(mem, r.object + 0x54) | 0x00020000);
            put_word(mem, r.list + 0x8C, word(mem, r.list + 0x8C) | 0x2);
        }
    }
    // The loop has just put this owner's objects back at their base y, so the records can go.
    // Clearing last_gui makes the next menu update collect again, even for a GUI object at the
    // same address.
    if (shift == 0.0f) {
        std::erase_if(s.shift_records, [owner](const ShiftRecord& r) { return r.owner == owner; });
        if (s.shift_records.empty()) s.last_gui = 0;
    }
    // Runs last, so it already works with the moved objects in this call.
    guest_02ae1e40_body(ctx, mem);
}

}  // namespace tnrx::game
