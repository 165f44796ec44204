/*
 * Runs the mod's work after the game's own menu frame: it finds out which menu screen is showing,
 * decides whether the pointer is wanted and routes mouse clicks. Recognition reads state words of
 * the game's objects and looks up a matching row in the screen table or a slider. The result goes
 * into the shared menu mouse state, where click accounting picks up its active count. Frame
 * numbers kept in that state tell whether a dialog or menu was seen recently, so the counter must
 * advance once per menu frame, before the steps that compare against it.
 */
#include "game/menu/menu_frame.h"

#include <cstdio>

#include "game/boot/boot_notices.h"
#include "game/guest_data.h"
#include "game/menu/debug/menu_debug.h"
#include "game/menu/menu_mouse.h"
#include "game/menu/menu_screens.h"
#include "game/menu/table_screen.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {

// creation_branch picks an entry only when both its state_f and state_c match the creation object.
const SliderSpec kSliders[3] = {
    {"skin tone", 3, 2, 2228, 0, 99, 0, 288, 528, 611.82f, 0, guest_027518e8},
    {"clothing gradient", 5, 3, 2220, 2224, 175, 50, 200, 610, 400, 116, guest_02752470},
    {"hair gradient", 9, 3, 2212, 2216, 175, 50, 200, 610, 400, 116, guest_02751e5c},
};

namespace {

using K = ScreenKind;

template <class Match>
const MenuScreen* first_row(K kind, Match match) {
    // When several rows match, table order decides, so more specific rows of a kind must stand
    // first.
    for (const MenuScreen& r : menu_screens())
        if (r.kind == kind && match(r)) return &r;
    return nullptr;
}

const MenuScreen* first_row(K kind) {
    return first_row(kind, [](const MenuScreen&) { return true; });
}

// What a branch recognised. With both screen and slider null, nothing was, and object is ignored.
struct Found {
    const MenuScreen* screen = nullptr;
    const SliderSpec* slider = nullptr;
    uint32_t object = 0;
    bool keep_object = false;  // the message box leaves screen_object as it was
};

Found creation_branch(const uint8_t* mem, uint32_t t) {
    const int32_t c = static_cast<int32_t>(word(mem, t + 2152));
    const int32_t f = static_cast<int32_t>(word(mem, t + 2164));
    // Sliders are tried before the table, and a match returns with no screen set.
    for (const SliderSpec& w : kSliders)
        if (w.state_f == f && w.state_c == c) return {nullptr, &w, t};
    Found found;
    found.object = t;
    if (f == 2) {
        if (c == 0) {
            const int32_t sub = static_cast<int32_t>(word(mem, t + 2180));
            // The list counts only while the word at 2180 is from 1 to 11; otherwise nothing is
            // recognised.
            if (sub >= 1 && sub <= 11) found.screen = first_row(K::creation_list);
        } else {
            found.screen = first_row(K::creation_page, [&](const MenuScreen& r) { return r.id == c; });
        }
    } else if (!(f == 3 && c != 0)) {
        found.screen = first_row(K::creation_mode, [&](const MenuScreen& r) { return r.id == f; });
    }
    return found;
}

// Tries the possible screens from most to least specific, and the order is what settles overlaps:
// keyed start-menu rows, yes/no box, message box, tracked menu, field menu, options page, then the
// remaining start-menu rows.
Found general_branch(const uint8_t* mem, uint32_t g, uint32_t s_obj, uint32_t m) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t frame = s.menu_frame.load();
    const bool start_menu = g != 0 && s_obj != 0 && byte(mem, g + 0x48) == 0;
    const int32_t state = s_obj != 0 ? static_cast<int32_t>(word(mem, s_obj + 672)) : 0;
    auto key_matches = [&](const MenuScreen& r) {
        return static_cast<int32_t>(word(mem, s_obj + static_cast<uint32_t>(r.key_offset))) == r.key_value;
    };
    if (start_menu) {
        // Rows with a key go first, so they win over the dialogs below and over a plain row for
        // the same state.
        if (const MenuScreen* r = first_row(K::start_state, [&](const MenuScreen& r) {
                return r.key_offset != 0 && r.id == state && key_matches(r);
            }))
            return {r, nullptr, s_obj};
    }
    // The unsigned difference is below 3 for this frame and the two before it. A recent yes/no box
    // yields no screen at all, which also hides whatever menu lies behind it.
    if (frame - s.yes_no_frame.load() < 3) return {};
    if (frame - s.message_frame.load() < 3) return {&message_box_screen, nullptr, 0, true};
    const uint32_t tracked = s.tracked_menu_object.load();
    if (tracked != 0 && frame - s.tracked_menu_frame.load() <= 2 && byte(mem, tracked + 978) == 0) {
        if (const MenuScreen* r = first_row(K::tracked_menu)) return {r, nullptr, tracked};
    }
    if (g != 0 && m != 0 && byte(mem, g + 0x48) != 0 && byte(mem, m + 0x4C) != 0) {
        const uint8_t mode = byte(mem, m + 0x34);
        const MenuScreen* r = nullptr;
        if (mode == 0) {
            r = first_row(K::field_menu);
        } else if (mode == 1) {
            const int32_t sub = byte(mem, m + 0x52), key = byte(mem, m + 0x35);
            r = first_row(K::field_submenu,
                          [&](const MenuScreen& row) { return row.id == sub && row.key_value == key; });
        }
        // An open field menu ends the search even without a matching row, so the options and
        // start-menu rows below are not tried.
        return r ? Found{r, nullptr, m} : Found{};
    }
    if (frame - s.options_frame.load() <= 2) {
        const int32_t page = static_cast<int32_t>(s.options_page_no.load());
        if (const MenuScreen* r =
                first_row(K::options_page, [&](const MenuScreen& row) { return row.id == page; }))
            return {r, nullptr, s.options_object.load()};
    }
    if (start_menu) {
        if (const MenuScreen* r = first_row(K::start_state, [&](const MenuScreen& r) {
                return r.id == state && (r.key_offset == 0 || key_matches(r));
            }))
            return {r, nullptr, s_obj};
    }
    return {};
}

}  // namespace

// Publishes the recognised screen or slider for this frame. Both are null when nothing matches or
// when no press_buttons callback is set, and screen_object then keeps its old value.
void recognise_screen(uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    s.slider = nullptr;
    if (!s.pointer.press_buttons) {
        s.screen = nullptr;
        return;
    }
    const uint32_t s_obj = start_menu_object();
    const uint32_t t = s.creation_object.load();
    const uint32_t g = word(mem, kGameObjectWord);
    const uint32_t m = word(mem, kMenuObjectWord);
    // The creation screens count while their object was seen in the last three frames or the start
    // menu's state word is 10.
    const bool creation = t != 0 && (s.menu_frame.load() - s.creation_frame.load() < 3 ||
                                     (s_obj != 0 && word(mem, s_obj + 672) == 10));
    const Found found = creation ? creation_branch(mem, t) : general_branch(mem, g, s_obj, m);
    s.screen = found.screen;
    s.slider = found.slider;
    if (found.screen == nullptr && found.slider == nullptr) return;
    if (!found.keep_object) s.screen_object = found.object;
    // account_clicks takes 1 off in each frame, so a screen last recognised in frame 10 still
    // collects clicks in frames 11 and 12, and from frame 13 they go elsewhere.
    s.pointer_active.exchange(3);
}

// Decides whether the pointer is wanted and passes the answer on every frame, changed or not.
void update_pointer_wanted(uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t g = word(mem, kGameObjectWord);
    const uint32_t m = word(mem, kMenuObjectWord);
    const bool reason = g == 0 || byte(mem, g + 0x48) == 0 || (m != 0 && byte(mem, m + 0x4C) != 0) ||
                        s.pointer_screen_seen.load(std::memory_order_relaxed) ||
                        s.dialog_seen.load(std::memory_order_relaxed);
    bool wanted;
    if (reason) {
        // The hold bridges short gaps: after the last frame with a reason the pointer stays wanted
        // for 7 more frames, as the count falls from 8 to 1, and goes off on the eighth.
        s.pointer_hold = 8;
        wanted = true;
    } else if (s.pointer_hold <= 0) {
        wanted = false;
    } else {
        --s.pointer_hold;
        wanted = s.pointer_hold > 0;
    }
    // Both flags are used up here and must be set again before the next frame to count as a
    // reason.
    s.pointer_screen_seen.store(false, std::memory_order_relaxed);
    s.dialog_seen.store(false, std::memory_order_relaxed);
    if (s.probe && wanted != s.pointer_on)
        std::printf("menu probe: frame %u pointer %s\n", s.menu_frame.load(), wanted ? "on" : "off");
    s.pointer_on = wanted;
    if (s.pointer.want_pointer) s.pointer.want_pointer(wanted);
}

// Clicks are taken in every frame, so none pile up while no screen is recognised.
void account_clicks() {
    MenuMouseState& s = menu_mouse_state();
    const int n = s.pointer.take_clicks ? s.pointer.take_clicks() : 0;
    if (s.pointer_active.load() > 0) {
        s.pending_clicks.fetch_add(n);
        s.pointer_active.fetch_sub(1);
    } else {
        // Without an active screen, waiting clicks are dropped and new ones become a single 0x8000
        // press, however many there were.
        s.pending_clicks.exchange(0);
        if (n != 0 && s.pointer.press_buttons) s.pointer.press_buttons(0x8000);
    }
}

// The game's own frame runs first, so the steps below see its updated state. Recognition must
// precede account_clicks, which relies on the active count set there, and the three drive calls
// come last, once the screen, the slider and the clicks are settled for this frame.
void menu_frame_override(GuestContext* ctx, uint8_t* mem) {
    guest_020e0cfc_body(ctx, mem);
    MenuMouseState& s = menu_mouse_state();
    s.menu_frame.fetch_add(1);
    run_menu_debug_tools(mem);
    recognise_screen(mem);
    update_pointer_wanted(mem);
    account_clicks();
    drive_table_screen(mem);
    drive_slider(ctx, mem);
    drive_two_button_choice(ctx, mem);
}

}  // namespace tnrx::game
