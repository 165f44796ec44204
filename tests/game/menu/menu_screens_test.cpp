// The menu layout table as data (rows, order, rectangles inside the screen and apart), hit
// tests at row edges, the grid hit test with its click consumption, and the cursor sound's
// saved-context call.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "game/menu/menu_screens.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx::menu_fixture;

namespace {

// Strict comparisons: rectangles that only share an edge do not overlap. For example x ranges 0 to
// 10 and 10 to 20 are apart, because 10 < 10 is false.
bool overlap(const MenuRect& a, const MenuRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The order is part of the contract, since these tests pick rows by number and "name entry" occurs
// twice, so a name does not identify a row. A row inserted in the middle shifts the names, the
// entry counts and the indexed checks below.
TEST(MenuScreens, RowsInOrderWithTheirKinds) {
    const std::vector<MenuScreen>& t = menu_screens();
    ASSERT_EQ(t.size(), 37u);
    // Repeated calls must return the same table, because code such as MenuMouseState::screen keeps
    // pointers to single rows.
    EXPECT_EQ(&t, &menu_screens());
    const char* names[] = {"main menu",
                           "character prompt",
                           "character select",
                           "touch panel",
                           "save slot",
                           "game options",
                           "sound",
                           "effect",
                           "game",
                           "monitor",
                           "field menu",
                           "item pouch",
                           "combine",
                           "combo list",
                           "gestures",
                           "hunter's notes",
                           "guild card",
                           "equipment",
                           "field options",
                           "item action",
                           "swap to",
                           "hunter info",
                           "option value",
                           "monster list",
                           "guild card list",
                           "character creation",
                           "clothing",
                           "face",
                           "hairstyle",
                           "voice",
                           "clothing color",
                           "hair color",
                           "creation prompt",
                           "name entry",
                           "name entry",
                           "features",
                           "language"};
    for (size_t i = 0; i < t.size(); ++i) EXPECT_STREQ(t[i].name, names[i]) << i;
    for (const MenuScreen& r : t) EXPECT_NE(&r, &message_box_screen);
    // Entry counts, and the grids' cells beside their rectangles.
    const size_t entries[] = {5, 2, 3, 2, 3, 6, 2,  2, 2,  1,  6,  8,  8,  8, 8, 2, 4, 7, 7,
                              2, 8, 8, 7, 8, 8, 11, 4, 20, 20, 20, 13, 13, 2, 0, 0, 3, 1};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].rects.size(), entries[i]) << t[i].name;
        // The cells and the cursor map are optional, but when present they run parallel to the
        // rectangles: one index serves all of them, so the lengths must agree.
        if (!t[i].cells.empty()) {
            EXPECT_EQ(t[i].cells.size(), t[i].rects.size()) << t[i].name;
        }
        if (!t[i].cursor_map.empty()) {
            EXPECT_EQ(t[i].cursor_map.size(), t[i].rects.size()) << t[i].name;
        }
    }
    // A few values the recognition and the drive depend on.
    EXPECT_EQ(t[1].key_offset, 656);
    EXPECT_EQ(t[1].key_value, 6);
    EXPECT_EQ(t[1].use_menu_object, 1);
    EXPECT_EQ(t[6].confirm_on_click, 0);
    EXPECT_EQ(t[6].level_max, 7);
    EXPECT_EQ(t[7].horizontal, 1);
    EXPECT_EQ(t[9].cursor_offset, 0);
    EXPECT_EQ(t[20].key_value, 2);
    EXPECT_EQ(t[24].disabled_offset, 988);
    EXPECT_EQ(t[27].cursor_modulus, 20);
    EXPECT_EQ(t[30].cursor_modulus, 0);
    // The 13 colours end in row 3, counted from 0.
    EXPECT_EQ(t[30].cells.back().row, 3);
    EXPECT_EQ(t[25].step_rect, 1);
    // The last of 20 voice cells, in column 3 and row 4 counted from 0. Its right edge is 394 +
    // 675 = 1069 and its lower edge 360 + 304 + 64 = 728.
    EXPECT_EQ(t[29].rects[19].x1, 394 + 225 * 3);
    EXPECT_EQ(t[29].rects[19].y1, 360 + 76 * 4 + 64);
    EXPECT_EQ(message_box_screen.rects.size(), 2u);
    EXPECT_EQ(message_box_screen.horizontal, 1);
    EXPECT_EQ(message_box_screen.cursor_offset, 1);
}

TEST(MenuScreens, RectanglesInsideTheScreenAndApart) {
    for (const MenuScreen& r : menu_screens()) {
        // Entries and tabs are compared only within their own set, so a tab that covers an entry
        // would not fail here.
        for (const std::vector<MenuRect>* set : {&r.rects, &r.tabs}) {
            for (size_t i = 0; i < set->size(); ++i) {
                const MenuRect& a = (*set)[i];
                EXPECT_TRUE(a.x0 >= 0 && a.x0 < a.x1 && a.x1 <= 1920 && a.y0 >= 0 && a.y0 < a.y1 &&
                            a.y1 <= 1080)
                    << r.name << " " << i;
                for (size_t j = i + 1; j < set->size(); ++j)
                    EXPECT_FALSE(overlap(a, (*set)[j])) << r.name << " " << i << " " << j;
            }
        }
        // A row whose bar_x1 does not exceed bar_x0 is taken to have no bar and is not checked.
        if (r.bar_x1 > r.bar_x0) {
            EXPECT_TRUE(r.bar_x0 >= 0 && r.bar_x1 <= 1920) << r.name;
        }
    }
}

// Gives the first rectangle that contains the point, or -1. On overlap the lowest index would win,
// the opposite of hit_test_grid, so the two agree only while the rectangles stay apart.
int hit(const MenuScreen& r, float x, float y) {
    for (size_t i = 0; i < r.rects.size(); ++i)
        if (r.rects[i].contains(x, y)) return static_cast<int>(i);
    return -1;
}

TEST(MenuScreens, HitsAtRowEdges) {
    const std::vector<MenuScreen>& t = menu_screens();
    struct Case {
        int row;
        float x, y;
        int entry;
    };
    // Edges belong to the rectangle on all sides: entry 0 of the main menu takes both 588,201 and
    // 1336,311. The gap below it gives -1 at 311.5, and entry 1 is hit at 327. A NaN coordinate
    // fails every comparison and hits nothing.
    const Case cases[] = {
        {0, 588, 201, 0},      {0, 1336, 311, 0},  {0, 960, 311.5f, -1}, {0, 960, 327, 1},
        {0, 587.9f, 250, -1},  {0, 960, 815, 4},   {0, 960, 815.1f, -1}, {11, 1415, 282, 0},
        {11, 1815, 328, 0},    {11, 1600, 334, 1}, {11, 1600, 330, -1},  {24, 500, 306.6f, 1},
        {24, 500, 306.5f, -1}, {27, 394, 424, 0},  {27, 411, 424, 1},    {27, 400, 424, -1},
        {30, 300, 700, 12},    {25, 570, 300, 0},  {25, 571, 300, 1},    {0, NAN, 300, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit(t[c.row], c.x, c.y), c.entry) << t[c.row].name << " " << c.x << "," << c.y;
}

// last_x and last_y go to hit_test_grid by reference and persist between calls, so whether a hit
// counts as moved depends on the calls before it in the same test. They start at -1, off the
// screen, which makes the first position a move.
struct GridHitTest : testing::Test, MenuWorld {
    float last_x = -1, last_y = -1;
    GridHit at(const GridSpec& grid, int32_t count, float x, float y) {
        pointer.at = {{x, y}};
        return hit_test_grid(grid, count, last_x, last_y);
    }
};

TEST_F(GridHitTest, CellsBoundsAndCount) {
    // Cells are laid out by their centres, and 280 and 25 are half extents: cell 0 is centred on
    // 1470,273 and reaches down to 298, while 299 is in the gap. Centres are 54 apart, so y 381 =
    // 273 + 2 * 54 is cell 2. y 543 would be cell 5, which a count of 5 excludes.
    const GridSpec list{1470, 273, 0, 54, 280, 25, 1, 8};
    struct Case {
        float x, y;
        int index;
    };
    const Case cases[] = {{1470, 381, 2},  {1470, 489, 4}, {1470, 543, -1}, {1750, 273, 0},
                          {1751, 273, -1}, {1470, 298, 0}, {1470, 299, -1}, {NAN, 273, -1}};
    for (const Case& c : cases) EXPECT_EQ(at(list, 5, c.x, c.y).index, c.index) << c.x << "," << c.y;
    EXPECT_EQ(at(list, 0, 1470, 273).index, -1);
    // Overlapping cells: the higher index wins.
    const GridSpec overlapping{100, 100, 50, 0, 40, 40, 3, 1};
    EXPECT_EQ(at(overlapping, 3, 130, 100).index, 1);
    EXPECT_TRUE(menu_mouse_state().pointer_screen_seen.load());
    EXPECT_EQ(menu_mouse_state().pointer_active.load(), 3);
}

TEST_F(GridHitTest, MovedAndClicks) {
    const GridSpec list{1470, 273, 0, 54, 280, 25, 1, 8};
    EXPECT_TRUE(at(list, 8, 1470, 273).moved);
    EXPECT_FALSE(at(list, 8, 1470, 273).moved);
    menu_mouse_state().pending_clicks = 3;
    const GridHit away = at(list, 8, 100, 100);
    // A click beside the cells is consumed without effect. All three are gone afterwards, so none
    // can fire when the pointer reaches a cell later.
    EXPECT_EQ(away.index, -1);
    EXPECT_FALSE(away.clicked);
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 0);
    menu_mouse_state().pending_clicks = 1;
    EXPECT_TRUE(at(list, 8, 1470, 273).clicked);
    // Without a position (the pointer on the letterbox bars) the clicks are dropped, not
    // kept to confirm whatever the pointer reaches later; the remembered position stays.
    pointer.at.reset();
    menu_mouse_state().pending_clicks = 2;
    const GridHit none = hit_test_grid(list, 8, last_x, last_y);
    EXPECT_EQ(none.index, -1);
    EXPECT_FALSE(none.clicked);
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 0);
    EXPECT_EQ(last_x, 1470);
    // Without the press function only the pointer screen is marked.
    menu_mouse_state().pointer.press_buttons = nullptr;
    menu_mouse_state().pointer_active = 0;
    // Back on the centre of cell 0, so the -1 below comes from the missing press function and not
    // from the position.
    pointer.at = {{1470, 273}};
    EXPECT_EQ(hit_test_grid(list, 8, last_x, last_y).index, -1);
    EXPECT_EQ(menu_mouse_state().pointer_active.load(), 0);
}

TEST_F(GridHitTest, CursorSoundRunsWithScratchAndLeavesTheContext) {
    GuestContext& ctx = world.ctx;
    ctx.r[3] = 0x1111;
    ctx.r[4] = 0x2222;
    ctx.r[5] = 0x3333;
    const uint32_t r1 = ctx.r[1];
    uint32_t seen_r1 = 0, seen_r3 = 0, seen_r4 = 0;
    // Stands in for the guest's sound function and records the registers it is called with. It
    // overwrites r5 on purpose, to show that the caller's context is put back afterwards.
    program(0x020BFC74, [&](GuestContext* c, uint8_t*) {
        seen_r1 = c->r[1];
        seen_r3 = c->r[3];
        seen_r4 = c->r[4];
        c->r[5] = 0xDEAD;
    });
    play_cursor_sound(&ctx, world.mem);
    // The call gets a stack pointer 64 bytes below the caller's, and r3 points at scratch space 32
    // bytes into that area, so nothing at or above the caller's r1 is handed out to be written.
    EXPECT_EQ(seen_r1, r1 - 64);
    EXPECT_EQ(seen_r3, r1 - 32);
    EXPECT_EQ(seen_r4, 3u);
    // All registers checked here must hold their values from before the call, including r5, which
    // the called function set to 0xDEAD.
    EXPECT_EQ(ctx.r[1], r1);
    EXPECT_EQ(ctx.r[3], 0x1111u);
    EXPECT_EQ(ctx.r[5], 0x3333u);
}

}  // namespace
