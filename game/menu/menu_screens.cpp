/*
 * Builds the layout table that describes game screens as data, and offers the grid hit test and
 * press helper used around it. Small builders fill a row with common defaults, wrappers such as
 * the one for bars adjust a copy, and the table is assembled once on first request. The hit test
 * works separately from the table: it reads the shared pointer state, finds a cell and consumes
 * the pending clicks. Presses go through one function, which also starts the cooldown in that
 * shared state.
 */
#include "game/menu/menu_screens.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "game/menu/menu_mouse.h"
#include "game/override_calls.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {
namespace {

using K = ScreenKind;

// One rectangle per y range, all over the same x range.
std::vector<MenuRect> column(float xa, float xb, std::initializer_list<std::pair<float, float>> ys) {
    std::vector<MenuRect> out;
    for (const auto& [ya, yb] : ys) out.push_back({xa, ya, xb, yb});
    return out;
}

// Fields not passed here keep the defaults of MenuScreen: vertical, confirming on click, no bar,
// no modulus and no key. Callers change what differs before storing the row.
MenuScreen row(const char* name, K kind, int32_t id, int32_t cursor_offset, int32_t cursor_width,
               std::vector<MenuRect> rects) {
    MenuScreen r;
    r.name = name;
    r.kind = kind;
    r.id = id;
    r.cursor_offset = cursor_offset;
    r.cursor_width = cursor_width;
    r.rects = std::move(rects);
    return r;
}

std::vector<MenuRect> item_list() {
    std::vector<MenuRect> out;
    // Rows are 46 high at a pitch of 52, leaving gaps of 6 that belong to no row. The last one, k
    // = 7, covers y 646 to 692.
    for (int k = 0; k < 8; ++k) out.push_back({1415, 282.0f + 52 * k, 1815, 328.0f + 52 * k});
    return out;
}

// The list shows eight items, so the modulus of 8 matches the number of rectangles; a cursor of 10
// corresponds to index 2.
MenuScreen item_row(const char* name, int32_t id) {
    MenuScreen r = row(name, K::field_submenu, id, 543, 1, item_list());
    r.use_menu_object = 1;
    r.cursor_modulus = 8;
    return r;
}

// Fills n rows of four cells in reading order. Rectangles and cells are pushed together and must
// stay parallel: with top 360, index 6 is row 1, column 2, covering x 636 to 844 and y 436 to 500.
// The modulus 4 * n equals the number of rectangles pushed.
MenuScreen make_creation_grid(const char* name, int32_t id, int32_t n, float top) {
    MenuScreen r = row(name, K::creation_page, id, 2192, 4, {});
    r.confirm_on_click = 1;
    for (int32_t rr = 0; rr < n; ++rr)
        for (int32_t c = 0; c < 4; ++c) {
            r.rects.push_back({186.0f + 225 * c, top + 76 * rr, 394.0f + 225 * c, top + 76 * rr + 64});
            r.cells.push_back({rr, c});
        }
    r.cursor_modulus = 4 * n;
    return r;
}

// The wrappers take the row by value and return the changed copy, so they can be nested around
// row() in one expression.
MenuScreen menu_row(MenuScreen r) {
    r.use_menu_object = 1;
    return r;
}

MenuScreen no_confirm(MenuScreen r) {
    r.confirm_on_click = 0;
    return r;
}

// x0 and x1 are the bar's horizontal ends in the same 1920-wide space as the rectangles. Both stay
// 0 on a row without a bar.
MenuScreen bar(MenuScreen r, float x0, float x1) {
    r.bar_x0 = x0;
    r.bar_x1 = x1;
    return r;
}

std::vector<MenuRect> eight_rows() {
    return column(
        1415, 1825,
        {{284, 330}, {336, 382}, {388, 434}, {440, 486}, {492, 538}, {544, 590}, {596, 642}, {648, 694}});
}

std::vector<MenuRect> seven_rows() {
    return column(1410, 1830,
                  {{282, 328}, {334, 380}, {386, 432}, {438, 484}, {490, 536}, {542, 588}, {594, 640}});
}

// The position of a row matters, since the table is in recognition order: rows that share a kind
// and id need a key to tell them apart, and the more specific one may have to stand first.
std::vector<MenuScreen> build_menu_screens() {
    std::vector<MenuScreen> t;
    t.push_back(row("main menu", K::start_state, 7, 684, 4,
                    column(588, 1336, {{201, 311}, {327, 437}, {453, 563}, {579, 689}, {705, 815}})));
    {
        // Shares start_state and id 14 with "character select" below. The key, value 6 at offset
        // 656, sets this row apart, and it stands ahead of the row that has no key.
        MenuScreen r = menu_row(
            row("character prompt", K::start_state, 14, 89, 1, column(1250, 1468, {{870, 922}, {936, 992}})));
        r.key_offset = 656;
        r.key_value = 6;
        t.push_back(r);
    }
    t.push_back(row("character select", K::start_state, 14, 792, 4,
                    column(240, 930, {{205, 395}, {413, 603}, {621, 811}})));
    t.push_back(
        row("touch panel", K::start_state, 12, 804, 4, column(1290, 1770, {{873, 933}, {951, 1014}})));
    t.push_back(
        row("save slot", K::start_state, 13, 792, 4, column(240, 930, {{205, 395}, {413, 603}, {621, 811}})));
    t.push_back(
        row("game options", K::options_page, 8, 816, 2,
            column(175, 790, {{190, 282}, {296, 388}, {402, 494}, {508, 600}, {614, 706}, {720, 812}})));
    {
        MenuScreen r = bar(no_confirm(row("sound", K::options_page, 18, 872, 4,
                                          column(354, 1590, {{366, 495}, {600, 729}}))),
                           750, 1545);
        // The level fields go with the bar: level_base plus seven steps of 68 is 921 + 476 = 1397,
        // which lies inside the bar's 750 to 1545.
        r.levels_offset = 864;
        r.level_base = 921;
        r.level_step = 68;
        r.level_max = 7;
        t.push_back(r);
    }
    {
        // The two choices lie side by side over the same y range, hence the horizontal flag; the
        // rectangle order is left, then right.
        MenuScreen r = no_confirm(
            row("effect", K::options_page, 19, 892, 4, {{315, 411, 900, 729}, {1020, 411, 1545, 729}}));
        r.horizontal = 1;
        t.push_back(r);
    }
    t.push_back(
        bar(no_confirm(row("game", K::options_page, 20, 956, 4, column(354, 1590, {{366, 429}, {468, 531}}))),
            1000, 1520));
    // With a single choice there is no cursor to tell rows apart, so cursor_offset is 0. The bar
    // has the same x range as the rectangle.
    t.push_back(bar(no_confirm(row("monitor", K::options_page, 22, 0, 4, column(400, 1530, {{420, 540}}))),
                    400, 1530));
    {
        MenuScreen r = menu_row(row(
            "field menu", K::field_menu, 0, 92, 2,
            column(1412, 1826, {{286, 330}, {338, 382}, {390, 434}, {442, 486}, {494, 538}, {546, 590}})));
        // The tabs are kept apart from rects, with their own offset, so they do not shift the
        // indexes of the six menu entries.
        r.tabs = {{1424, 204, 1556, 248}, {1564, 204, 1684, 248}};
        r.tab_offset = 132;
        t.push_back(r);
    }
    // The first pair fixes the element type for the braced ones after it. All four screens use the
    // same eight rectangles and differ in name and id.
    for (const auto& [name, id] :
         {std::pair{"item pouch", 0}, {"combine", 1}, {"combo list", 2}, {"gestures", 11}})
        t.push_back(item_row(name, id));
    t.push_back(menu_row(
        row("hunter's notes", K::field_submenu, 3, 95, 1, column(1082, 1326, {{436, 485}, {488, 537}}))));
    t.push_back(menu_row(row("guild card", K::field_submenu, 12, 54, 1,
                             column(1082, 1326, {{438, 487}, {490, 539}, {542, 591}, {594, 643}}))));
    t.push_back(menu_row(
        row("equipment", K::field_submenu, 8, 95, 1,
            column(1415, 1780,
                   {{285, 335}, {365, 412}, {417, 464}, {469, 516}, {521, 568}, {573, 620}, {653, 700}}))));
    {
        // The cursor is reduced modulo 7 to match seven rectangles; "option value" below repeats
        // id, cursor and rectangles, and differs by key_value 1 and its bar.
        MenuScreen r = menu_row(row("field options", K::field_submenu, 4, 549, 1, seven_rows()));
        r.cursor_modulus = 7;
        t.push_back(r);
    }
    {
        // Id 0 of field_submenu is used three times: key_value 0 for "item pouch", 1 here and 2
        // for "swap to". A further row with this id needs a value of its own.
        MenuScreen r = menu_row(
            row("item action", K::field_submenu, 0, 90, 1, column(1124, 1344, {{592, 644}, {648, 696}})));
        r.key_value = 1;
        t.push_back(r);
    }
    {
        MenuScreen r = item_row("swap to", 0);
        r.key_value = 2;
        t.push_back(r);
    }
    {
        MenuScreen r = menu_row(row("hunter info", K::field_submenu, 38, 549, 1, eight_rows()));
        r.key_value = 1;
        r.cursor_modulus = 8;
        // The list can be shorter than its eight rectangles, so the row also carries the offset of
        // a count.
        r.count_offset = 553;
        t.push_back(r);
    }
    {
        MenuScreen r =
            bar(menu_row(row("option value", K::field_submenu, 4, 549, 1, seven_rows())), 1660, 1830);
        r.key_value = 1;
        r.cursor_modulus = 7;
        t.push_back(r);
    }
    {
        MenuScreen r = menu_row(row("monster list", K::field_submenu, 37, 549, 1, eight_rows()));
        r.key_value = 1;
        r.cursor_modulus = 8;
        r.count_offset = 553;
        t.push_back(r);
    }
    {
        // Rows are 58 high at a pitch of 66.6, so the eighth starts at 240 + 7 * 66.6 = 706.2.
        // This is the one tracked_menu row, and the one with disabled and page offsets.
        MenuScreen r = row("guild card list", K::tracked_menu, 0, 980, 1,
                           column(162, 1756,
                                  {{240, 298},
                                   {306.6f, 364.6f},
                                   {373.2f, 431.2f},
                                   {439.8f, 497.8f},
                                   {506.4f, 564.4f},
                                   {573, 631},
                                   {639.6f, 697.6f},
                                   {706.2f, 764.2f}}));
        r.cursor_modulus = 8;
        r.disabled_offset = 988;
        r.page_offset = 984;
        t.push_back(r);
    }
    {
        // Three lists of eleven run in parallel here: rects, cursor_map and cells. The map is not
        // ascending: index 9, the right-hand rectangle at y 675, has cursor value 3 and cell (5,
        // 1). Inserting a rectangle means inserting into all three at the same index.
        MenuScreen r = row("character creation", K::creation_list, 0, 2180, 4,
                           {{135, 267, 570, 325},
                            {570, 285, 800, 380},
                            {144, 408, 600, 474},
                            {654, 408, 1110, 474},
                            {144, 495, 600, 561},
                            {654, 495, 1110, 561},
                            {144, 585, 600, 651},
                            {654, 585, 1110, 651},
                            {144, 675, 600, 738},
                            {654, 675, 1110, 738},
                            {264, 765, 984, 822}});
        r.step_rect = 1;
        r.cursor_map = {1, 2, 4, 5, 6, 7, 8, 9, 10, 3, 11};
        r.cells = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}};
        t.push_back(r);
    }
    t.push_back(make_creation_grid("clothing", 4, 1, 504));
    t.push_back(make_creation_grid("face", 6, 5, 360));
    t.push_back(make_creation_grid("hairstyle", 8, 5, 360));
    t.push_back(make_creation_grid("voice", 10, 5, 360));
    for (const auto& [name, id] : {std::pair{"clothing color", 5}, {"hair color", 9}}) {
        MenuScreen r = make_creation_grid(name, id, 3, 360);
        // The extra rectangle below the grid has index 12, which the grid's modulus of 12 would
        // fold back to 0. Clearing the modulus keeps the thirteen choices distinct.
        r.cursor_modulus = 0;
        r.rects.push_back({200, 606, 602, 728});
        r.cells.push_back({3, 0});
        t.push_back(r);
    }
    t.push_back(
        row("creation prompt", K::creation_mode, 3, 2204, 4, column(855, 1155, {{900, 954}, {966, 1020}})));
    // Name entry has no rectangles, so the row names the screen without offering anything to
    // click. Two ids lead to the same name.
    t.push_back(no_confirm(row("name entry", K::creation_mode, 4, 0, 4, {})));
    t.push_back(no_confirm(row("name entry", K::creation_mode, 5, 0, 4, {})));
    {
        MenuScreen r = row("features", K::creation_page, 7, 2192, 4,
                           {{128, 290, 270, 344}, {128, 416, 270, 466}, {386, 416, 530, 466}});
        // Cursor value 1 has no rectangle, so the indexes 0, 1 and 2 need the map to reach the
        // values 0, 2 and 3.
        r.cursor_map = {0, 2, 3};
        r.cells = {{0, 0}, {1, 0}, {1, 1}};
        t.push_back(r);
    }
    t.push_back(bar(no_confirm(row("language", K::options_page, 24, 0, 4, column(354, 1590, {{366, 429}}))),
                    1000, 1520));
    return t;
}

MenuScreen make_message_box_screen() {
    MenuScreen r =
        row("message box", K::start_state, 0, 1, 4, {{690, 595, 925, 668}, {1000, 595, 1230, 668}});
    r.horizontal = 1;
    r.confirm_on_click = 1;
    return r;
}

}  // namespace

// Initialised at program start, unlike the table, so another file's static initialiser must not
// rely on it being ready.
const MenuScreen message_box_screen = make_message_box_screen();

const std::vector<MenuScreen>& menu_screens() {
    static const std::vector<MenuScreen> table = build_menu_screens();
    return table;
}

// Works on cell centres: cell (r, c) lies around x0 + c * dx, y0 + r * dy and extends by half_w
// and half_h, bounds included. With y0 273, dy 54 and half_h 25, row 2 is centred on 381, so y 400
// hits it.
GridHit hit_test_grid(const GridSpec& grid, int32_t count, float& last_x, float& last_y) {
    MenuMouseState& s = menu_mouse_state();
    // Reported before the early returns, so the screen counts as seen even when no press function
    // or position is available.
    s.pointer_screen_seen.store(true, std::memory_order_relaxed);
    if (!s.pointer.press_buttons) return {};
    s.pointer_active.exchange(3);
    float x = 0, y = 0;
    if (!s.pointer.position || !s.pointer.position(x, y)) {
        drop_clicks();
        return {};
    }
    const float px = x * 1920.0f;
    const float py = y * 1080.0f;
    int32_t hit = -1;
    if (grid.cols >= 1 && grid.rows >= 1) {
        for (int32_t r = 0; r < grid.rows; ++r) {
            // Written as a negated comparison so that a NaN coordinate skips the row.
            if (!(std::fabs(py - (static_cast<float>(r) * grid.dy + grid.y0)) <= grid.half_h)) continue;
            // The scan does not stop at a hit: where cells overlap, the one with the highest index
            // wins.
            for (int32_t c = 0; c < grid.cols; ++c)
                if (std::fabs(px - (static_cast<float>(c) * grid.dx + grid.x0)) <= grid.half_w)
                    hit = r * grid.cols + c;
        }
    }
    GridHit result;
    // Cells at or beyond count are empty slots. A count of 0 turns any hit into -1.
    result.index = hit < count ? hit : -1;
    // The remembered position is compared before it is overwritten below. Exact comparison is
    // enough, because a resting pointer yields the same floats again.
    result.moved = !(px == last_x) || !(py == last_y);
    last_x = px;
    last_y = py;
    // Empties the counter even when no cell is hit, so a stray click cannot act later. Several
    // clicks in one call merge into one.
    while (take_click())
        if (result.index >= 0) result.clicked = true;
    return result;
}

// The cursor argument serves the probe line alone; the press depends on buttons.
void log_menu_tap(const MenuScreen& row, int32_t cursor, uint32_t buttons) {
    MenuMouseState& s = menu_mouse_state();
    if (s.probe)
        std::printf("menu probe: frame %u %s tap %X (cursor %d, target %d)\n", s.menu_frame.load(), row.name,
                    buttons, cursor, s.target);
    if (s.pointer.press_buttons) s.pointer.press_buttons(buttons);
    s.cooldown = 5;
}

void play_cursor_sound(GuestContext* ctx, uint8_t* mem) {
    call_saved(ctx, mem, guest_020bfc74, {scratch_area(ctx), 3}, true);
}

}  // namespace tnrx::game
