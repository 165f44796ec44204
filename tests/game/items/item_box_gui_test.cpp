// The item box menu's graphics over synthetic widget trees: the rows' arrangement around
// the game's body, hover and clicks over the rows, the chooser's preview in the item list,
// the submenu's placement and the row shift of the layout objects, with the calls the
// overrides make to the fake game functions recorded with their arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/items/item_box_gui.h"
#include "runtime/hle/hle_registry.h"
#include "tests/game/items/item_fixture.h"

using namespace tnrx;

using namespace tnrx::item_fixture;

namespace {

// Runs the menu overrides guest_026a6b80, guest_02687d38 and guest_02ae1e40, and the search
// find_gui_widget, against guest memory laid out by hand. A test fills the state block, loads the
// argument registers, runs an override and then compares guest memory, recorded calls, sounds and
// printed lines. BoxMenu supplies the widget tree and the three row arrays, and the fake bodies
// note what they are given. item_set_state() and menu_mouse_state() keep their contents from one
// update to the next, so the order of updates within a test is part of what it checks.
constexpr uint32_t kGui = kObjects + 0x50000;
constexpr uint32_t kGuiState = kObjects + 0x58000;
// Three arrays of eight words, 0x20 bytes each and back to back behind the menu object. BoxMenu
// stores their addresses in the object at 0x2AC, 0x2B0 and 0x2B8.
constexpr uint32_t kHighlights = kGui + 0x800, kPlates = kGui + 0x820, kTexts = kGui + 0x840;
// Positions are relative to the parent widget, so row 0's plate lands at 100 + 10, 200 + 20 = 110,
// 220 on the screen.
constexpr float kRootX = 100, kRootY = 200, kPanelX = 10, kPanelY = 20;

// Widgets of 0x100 bytes in their own area; links as the game keeps them.
struct Tree {
    uint8_t* mem;
    // The next free widget address; it only grows. Starting 1 MB into the 4 MB object area leaves
    // room for 0x3000 widgets.
    uint32_t next = kObjects + 0x100000;
    // Clears the whole block first, so both link words (first child at 0x60, next sibling at 0x64)
    // start as 0, the end mark. The new widget belongs to no tree until adopt links it.
    uint32_t widget(uint32_t id, float x, float y) {
        const uint32_t w = next;
        next += 0x100;
        for (uint32_t i = 0; i < 0x100; i += 4) put_word(mem, w + i, 0);
        put_word(mem, w, 0x10001000);
        put_word(mem, w + 0x4, id);
        put_single(mem, w + 0xA0, x);
        put_single(mem, w + 0xA4, y);
        return w;
    }
    // Appends child as the parent's last child.
    void adopt(uint32_t parent, uint32_t child) {
        // link is the address of a link word, not of a widget: first the parent's child word, then
        // the sibling word of one child after the other until one holds 0. An empty parent
        // therefore needs no case of its own. The child must not have siblings yet, or they would
        // come along.
        uint32_t link = parent + 0x60;
        while (word(mem, link) != 0) link = word(mem, link) + 0x64;
        put_word(mem, link, child);
    }
};

// The box menu: a root, a panel, and for each row a plate (54 apart), a text and a highlight.
struct BoxMenu {
    Tree tree;
    uint32_t plate[8], text[8], highlight[8];
    // Plates hang under the panel and texts under their plates, but the highlights are reachable
    // through their array alone, so a tree search does not meet the ids 300 to 307.
    explicit BoxMenu(uint8_t* mem) : tree{mem} {
        const uint32_t root = tree.widget(1, kRootX, kRootY);
        put_word(mem, kGui + 0xF4, root);
        const uint32_t panel = tree.widget(2, kPanelX, kPanelY);
        tree.adopt(root, panel);
        for (int r = 0; r < 8; ++r) {
            plate[r] = tree.widget(100 + r, 0, 54.0f * r);
            text[r] = tree.widget(200 + r, 8, 4);
            highlight[r] = tree.widget(300 + r, 0, 0);
            tree.adopt(panel, plate[r]);
            tree.adopt(plate[r], text[r]);
            put_word(mem, kPlates + 4 * r, plate[r]);
            put_word(mem, kTexts + 4 * r, text[r]);
            put_word(mem, kHighlights + 4 * r, highlight[r]);
        }
        // The menu object holds pointers to the arrays, so a test can take one away by zeroing its
        // pointer, as the row test does with the plates.
        put_word(mem, kGui + 0x2AC, kHighlights);
        put_word(mem, kGui + 0x2B0, kPlates);
        put_word(mem, kGui + 0x2B8, kTexts);
    }
};

// A point inside row r's plate.
std::pair<float, float> over_row(int r) {
    // 200 right of and 20 below the plate's corner: row 5 gives x = 100 + 10 + 200 = 310 and y =
    // 200 + 20 + 270 + 20 = 510.
    return {kRootX + kPanelX + 200, kRootY + kPanelY + 54.0f * r + 20};
}

// Fixture of all tests here. Constructing w resets the programmed bodies and the menu and item-set
// state, so SetUp installs the item sets, the pointer and its own bodies afterwards; done earlier
// they would be lost.
struct ItemGui : testing::Test {
    ItemWorld w;
    tnrx::menu_fixture::FakePointer pointer;
    std::optional<BoxMenu> box;
    std::vector<std::vector<uint32_t>> texts_in_body, highlights_in_body;

    void SetUp() override {
        // The environment belongs to the process: a variable set by the shell or left by another
        // test would reach the code under test.
        for (const char* v : {"TNRX_MENU_PROBE", "TNRX_ITEMSET_PROBE", "TNRX_DUMP_GUI", "TNRX_GUI_TEST"})
            unsetenv(v);
        install_item_sets("/nonexistent-save-folder", {});
        menu_mouse_state().pointer = pointer.make();
        box.emplace(w.mem);
        w.record(0x0228D1B4, 3);
        w.record(0x02AF349C, 2);
        // Stands in for the game's own update and copies both arrays while it runs. The override
        // puts the arrays back before it returns, so this is the one moment at which the changed
        // order can be seen. One snapshot is added per run, which also shows how often the body
        // ran.
        program(0x026A6B80, [this](GuestContext*, uint8_t* m) {
            std::vector<uint32_t> t, h;
            for (int i = 0; i < 8; ++i)
                t.push_back(word(m, kTexts + 4 * i)), h.push_back(word(m, kHighlights + 4 * i));
            texts_in_body.push_back(t);
            highlights_in_body.push_back(h);
        });
        put_byte(w.mem, kGuiState, 2);  // the menu phase in which the mouse works
    }
    void set_box(uint16_t count, bool small, uint16_t cursor) {
        put_half(w.mem, kGuiState + 0xC, count);
        put_byte(w.mem, kGuiState + 0x2, small ? 1 : 0);
        put_half(w.mem, kGuiState + 0x6, cursor);
    }
    void gui_update() {
        // Both registers are loaded for every run, because the recording bodies leave their result
        // in r3.
        w.world.ctx.r[3] = kGui;
        w.world.ctx.r[4] = kGuiState;
        guest_026a6b80(&w.world.ctx, w.mem);
    }
    uint16_t cursor() { return half(w.mem, kGuiState + 0x6); }
};

TEST_F(ItemGui, RowsAreArrangedAroundTheGamesBody) {
    struct Case {
        const char* name;
        uint16_t count;
        bool small, plates;
        bool rotated;
        std::vector<Call> calls;  // in terms of rows: filled below
    };
    BoxMenu& b = *box;
    // In the full box the plates of rows 3 and 7 get a 1, since an entry stands there, and row 4
    // gets a 0 because the gap has moved down to it.
    const std::vector<Call> full = {{0x0228D1B4, {kGui, b.plate[3], 1}},
                                    {0x0228D1B4, {kGui, b.plate[4], 0}},
                                    {0x0228D1B4, {kGui, b.plate[7], 1}}};
    std::vector<Call> small = {{0x0228D1B4, {kGui, b.plate[3], 1}}};
    std::vector<Call> small_texts;
    // In the small box nothing stands below row 3, so plate and text of rows 4 to 7 are given 0,
    // in turn for each row. Without a plate array the text calls alone remain.
    for (int r = 4; r < 8; ++r) {
        small.push_back({0x0228D1B4, {kGui, b.plate[r], 0}});
        small.push_back({0x02AF349C, {b.text[r], 0}});
        small_texts.push_back({0x02AF349C, {b.text[r], 0}});
    }
    const Case cases[] = {
        {"full box with the extra entry", 7, false, true, true, full},
        {"small box with the extra entry", 7, true, true, true, small},
        {"small box without a plate array", 7, true, false, true, small_texts},
        {"full box without a plate array", 7, false, false, true, {}},
        {"the game's own six entries", 6, false, true, false, {}},
    };
    for (const Case& c : cases) {
        w.log.clear();
        texts_in_body.clear();
        highlights_in_body.clear();
        // Set anew for each case, with bit 0x1 clear and an unrelated bit set: 0x41 afterwards
        // proves that the bit was added and the rest kept.
        put_word(w.mem, b.text[7] + 0x54, 0x40);
        put_word(w.mem, kGui + 0x2B0, c.plates ? kPlates : 0);
        set_box(c.count, c.small, 0);
        gui_update();
        ASSERT_EQ(texts_in_body.size(), 1u) << c.name;
        std::vector<uint32_t> texts(b.text, b.text + 8), highlights(b.highlight, b.highlight + 8);
        if (c.rotated) {
            // The game leaves its slot 3 as a gap, so entry 3 uses slot 4 and the extra entry 6
            // uses slot 7. Rotating slots 3 to 7 by one gives slot 7 the widgets of row 3, slot 3
            // those of row 4 and slot 4 those of row 5: the extra entry shows in row 3, the gap in
            // row 4 and entry 3 in row 5.
            texts = {b.text[0], b.text[1], b.text[2], b.text[4], b.text[5], b.text[6], b.text[7], b.text[3]};
            highlights = {b.highlight[0], b.highlight[1], b.highlight[2], b.highlight[4],
                          b.highlight[5], b.highlight[6], b.highlight[7], b.highlight[3]};
        }
        EXPECT_EQ(texts_in_body[0], texts) << c.name;
        EXPECT_EQ(highlights_in_body[0], highlights) << c.name;
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(word(w.mem, kTexts + 4 * r), b.text[r]) << c.name;  // put back after the body
            EXPECT_EQ(word(w.mem, kHighlights + 4 * r), b.highlight[r]) << c.name;
        }
        EXPECT_EQ(w.log, c.calls) << c.name;
        // Depends on the rotation and the box size alone: the full box without a plate array still
        // gets the bit on row 7's text.
        const bool text7_shown = c.rotated && !c.small;
        EXPECT_EQ(word(w.mem, b.text[7] + 0x54), text7_shown ? 0x41u : 0x40u) << c.name;
    }
}

// Every case starts with the cursor at 0, so a 0 afterwards means that the hover chose nothing. A
// cursor that did move must have played sound 3 exactly once.
TEST_F(ItemGui, PointerOverRowsMovesTheCursorAndClicksConfirm) {
    struct Case {
        const char* name;
        uint16_t count;
        bool small;
        int row;  // -1: the pointer is over no row
        uint16_t cursor_after;
    };
    // With the extra entry a full box maps rows 5 to 7 to entries 3 to 5 (row minus 2); without it
    // the gap is row 3 and row 4 is entry 3 (row minus 1). Rows 0 to 2 are their own entries.
    const Case cases[] = {
        {"full, row 3 is Item Sets", 7, false, 3, 6},
        {"full, row 4 is the gap", 7, false, 4, 0},
        {"full, row 5 is entry 3", 7, false, 5, 3},
        {"full, row 7 is entry 5", 7, false, 7, 5},
        {"plain, row 3 is the gap", 6, false, 3, 0},
        {"plain, row 4 is entry 3", 6, false, 4, 3},
        {"small, row 3 is Item Sets", 7, true, 3, 6},
        {"small, row 5 does nothing", 7, true, 5, 0},
        {"small plain, row 4 is past the entries", 3, true, 4, 0},
        {"plain small, row 2", 3, true, 2, 2},
        {"off the rows", 7, false, -1, 0},
    };
    for (const Case& c : cases) {
        // Forgets the last pointer place, so that each case counts as a pointer movement whatever
        // the case before it left behind.
        item_set_state().last_pointer_x = item_set_state().last_pointer_y = -1;
        w.sounds.clear();
        set_box(c.count, c.small, 0);
        pointer.at = c.row >= 0 ? over_row(c.row) : std::pair<float, float>{1800, 1000};
        gui_update();
        EXPECT_EQ(cursor(), c.cursor_after) << c.name;
        EXPECT_EQ(w.sounds, c.cursor_after != 0 ? std::vector<uint32_t>{3} : std::vector<uint32_t>{})
            << c.name;
    }
}

// One log runs through the whole test: output is captured from the start and compared at the end,
// so an update added in between can change the expected text.
TEST_F(ItemGui, ClicksAreAllTakenAndPressConfirmOnlyOverARow) {
    set_box(7, false, 0);
    testing::internal::CaptureStdout();
    pointer.at = std::pair<float, float>{1800, 1000};
    menu_mouse_state().pending_clicks = 1;
    gui_update();
    EXPECT_TRUE(pointer.presses.empty());
    pointer.at = over_row(1);
    // Two clicks waiting at one update give two presses and two log lines at the same place; they
    // are not merged into one.
    menu_mouse_state().pending_clicks = 2;
    gui_update();
    EXPECT_EQ(pointer.presses.size(), 2u);
    EXPECT_EQ(cursor(), 1);
    // The keyboard moves the cursor; the resting pointer does not take it back.
    set_box(7, false, 4);
    // The pointer still rests on row 1 from the update before, so without the check for movement
    // the cursor would jump from 4 back to 1.
    gui_update();
    EXPECT_EQ(cursor(), 4);
    // Outside the menu's phase 2 or with the submenu open the mouse does nothing.
    put_byte(w.mem, kGuiState, 1);
    pointer.at = over_row(2);
    menu_mouse_state().pending_clicks = 1;
    gui_update();
    EXPECT_EQ(cursor(), 4);
    // The click stays pending here, unlike the click off the rows above, which was taken and
    // logged as option -1.
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string rows;
    // Entry per row of a full box with the extra entry; -1 marks the gap, which gets no line. The
    // list is printed by the first update, ahead of its click, and not again by the later ones.
    // Row 3's line gives y = 220 + 162 = 382.
    const int entries[8] = {0, 1, 2, 6, -1, 3, 4, 5};
    for (int r = 0; r < 8; ++r)
        if (entries[r] >= 0)
            rows += "item box hover: row " + std::to_string(r) + " option " + std::to_string(entries[r]) +
                    " at 110.0, " + std::to_string(220 + 54 * r) + ".0\n";
    EXPECT_EQ(out, rows +
                       "item box hover: click at 1800.0, 1000.0 -> option -1\n"
                       "item box hover: click at 310.0, 294.0 -> option 1\n"
                       "item box hover: click at 310.0, 294.0 -> option 1\n");
}

TEST_F(ItemGui, ProbePrintsTheHoverDecisions) {
    setenv("TNRX_MENU_PROBE", "", 1);
    set_box(7, false, 0);
    // Keeps the one-time row list out of the output, which then holds the probe's lines alone.
    item_set_state().row_log_done = true;
    pointer.at = over_row(5);
    testing::internal::CaptureStdout();
    gui_update();
    // The pointer has not moved since the first update, so this one must print nothing.
    gui_update();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "item box hover: pointer 310,510 -> option 3 (cursor 0)\n"
              "item box hover: set 3, now 3\n");
    unsetenv("TNRX_MENU_PROBE");
}

// The thunk takes a plain function, which can capture nothing, so the log is reached through this
// pointer. The test has to set it before the override runs. 0xE4 is the slot's offset in the
// window's table, used in the log in place of a guest address.
std::vector<Call>* window_slot_log = nullptr;
void window_slot(GuestContext* c, uint8_t*) { window_slot_log->push_back({0xE4, {c->r[3], c->r[4]}}); }

// Takes the preview through its life: shown while the chooser is open, taken down once after it
// closes, and not shown when the list window is missing. shown_preview holds the visible set's
// index, or -1.
TEST_F(ItemGui, ChooserPreviewIsHandedToTheItemList) {
    constexpr uint32_t kWindowX = kObjects + 0x60000, kList = kObjects + 0x61000, kTable = kObjects + 0x62000;
    constexpr uint32_t kFlag = kObjects + 0x63000, kOwner = kObjects + 0x64000, kManager = 0x20065000;
    window_slot_log = &w.log;
    put_word(w.mem, 0x10314578, kManager);
    put_word(w.mem, kWindowX + 0x94, kList);
    put_word(w.mem, kList, kTable);
    put_word(w.mem, kTable + 0xE4, make_guest_thunk(window_slot));
    // A bit the override does not use: 0x53 at the end is this 0x40 with 0x13 added, so the old
    // bits must survive.
    put_byte(w.mem, kList + 0xD, 0x40);
    // The override finds the list by following results: this call gives the window, whose word at
    // 0x94 is the list. The next one gives the address of the flag word it writes.
    w.record(0x0213F040, 2, kWindowX);
    w.record(0x0214218C, 2, kFlag);
    for (uint32_t a : {0x0203787Cu, 0x02037600u, 0x0265E308u, 0x0265F010u, 0x0265FAE4u}) w.record(a, 4);
    uint32_t stack_word = 0, r1 = 0;
    // Eight arguments arrive in r3 to r10; the ninth lies on the stack at r1 + 8. It is read
    // inside the body because the frame is gone once the override has returned.
    program(0x026611B8, [&](GuestContext* c, uint8_t* m) {
        w.log.push_back(
            {0x026611B8, {c->r[3], c->r[4], c->r[5], c->r[6], c->r[7], c->r[8], c->r[9], c->r[10]}});
        stack_word = word(m, c->r[1] + 8);
        r1 = c->r[1];
    });
    ItemSetState& s = item_set_state();
    s.mode = 2;
    s.chooser_pouch = kBladePouch;
    s.chooser_slots = 24;
    s.page = 4;  // three pages: page 1 shows
    s.previews[1].assign(24, ItemSlot{});
    for (uint16_t j = 0; j < 24; ++j)
        s.previews[1][j] = {static_cast<uint16_t>(500 + j), static_cast<uint16_t>(j)};
    put_half(w.mem, kGuiState + 0xA, 1);
    put_half(w.mem, kGuiState + 0x8, 1);
    w.world.ctx.r[3] = kOwner;
    w.world.ctx.r[4] = kGuiState;
    // The override opens a frame of 64 bytes for the stack argument and has to close it again, so
    // r1 is compared both during the call and after it.
    const uint32_t caller_r1 = w.world.ctx.r[1];
    guest_02687d38(&w.world.ctx, w.mem);
    // The game's own list update still runs, once per call of the override.
    EXPECT_EQ(calls(0x02687D38), 1);

    const uint32_t items = s.list_items, rows = s.list_rows;
    ASSERT_NE(items, 0u);
    ASSERT_NE(rows, 0u);
    EXPECT_EQ(items % 16, 0u);
    // The order counts as well as the arguments. 24 slots at eight per row give the 3, and rows +
    // 0xC0 is the address just behind eight row records of 24 bytes.
    const std::vector<Call> expected = {
        {0x0213F040, {kManager, 2}},
        {0x0214218C, {kManager, 0}},
        {0x0203787C, {kList + 0x2D4, 0, 0, 0}},
        {0x02037600, {kList + 0x2D4, 3, 0, 0}},
        {0xE4, {kList, 1}},
        {0x0265E308, {kList, 0, 0, 0}},
        {0x0265F010, {kList, 1, 0, 0}},
        {0x0265FAE4, {kList, 8, 0, 0}},
        {0x026611B8, {kList, items, rows, 2, 3, 0, 0x800, rows + 0xC0}},
    };
    // The first two arguments of 0x203787C and 0x2037600 are the game's; the rest are left over.
    ASSERT_EQ(w.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(w.log[i].address, expected[i].address) << i;
        const size_t used = expected[i].address == 0x0203787C   ? 2
                            : expected[i].address == 0x02037600 ? 3
                                                                : expected[i].args.size();
        for (size_t a = 0; a < used; ++a)
            EXPECT_EQ(w.log[i].args[a], expected[i].args[a]) << i << " arg " << a;
    }
    EXPECT_EQ(r1, caller_r1 - 64);
    EXPECT_EQ(stack_word, 8u);
    EXPECT_EQ(w.world.ctx.r[1], caller_r1);
    EXPECT_EQ(word(w.mem, kFlag), 6u);
    EXPECT_EQ(half(w.mem, kList + 0x3F4), 8);
    EXPECT_EQ(byte(w.mem, kList + 0xD), 0x53);
    EXPECT_EQ(s.shown_preview, 1);
    // The item table has 32 places, but the pouch only 24: places 24 to 31 must be written as
    // empty slots and not keep old contents.
    for (uint32_t j = 0; j < 32; ++j) {
        const ItemSlot slot = j < 24 ? s.previews[1][j] : ItemSlot{};
        EXPECT_EQ(half(w.mem, items + 4 * j), slot.item) << j;
        EXPECT_EQ(half(w.mem, items + 4 * j + 2), slot.count) << j;
    }
    for (uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(word(w.mem, rows + 24 * n), 0x00000100u) << n;
        EXPECT_EQ(half(w.mem, rows + 24 * n + 4), 8 + n) << n;
    }

    // The chooser closes: the preview is taken down at the next list update.
    w.log.clear();
    s.mode = 0;
    w.world.ctx.r[3] = kOwner;
    w.world.ctx.r[4] = kGuiState;
    guest_02687d38(&w.world.ctx, w.mem);
    // Taking down asks for the flag before the window, the reverse of showing, and ends with a 0
    // for the window slot.
    EXPECT_EQ(w.log, (std::vector<Call>{
                         {0x0214218C, {kManager, 0}}, {0x0213F040, {kManager, 2}}, {0xE4, {kList, 0}}}));
    EXPECT_EQ(word(w.mem, kFlag), 0u);
    EXPECT_EQ(s.shown_preview, -1);
    w.log.clear();
    // With shown_preview at -1 there is nothing to take down, so a further update makes no calls.
    guest_02687d38(&w.world.ctx, w.mem);
    EXPECT_TRUE(w.log.empty());

    // Without the item list window no preview shows.
    s.mode = 2;
    put_word(w.mem, kWindowX + 0x94, 0);
    w.world.ctx.r[3] = kOwner;
    w.world.ctx.r[4] = kGuiState;
    guest_02687d38(&w.world.ctx, w.mem);
    EXPECT_EQ(w.log, (std::vector<Call>{{0x0213F040, {kManager, 2}}}));
    EXPECT_EQ(s.shown_preview, -1);
}

TEST_F(ItemGui, SubmenuIsPlacedBesideTheSelectedRow) {
    constexpr uint32_t kOwner = kObjects + 0x64000;
    put_single(w.mem, 0x1005C520, 54.0f);
    put_single(w.mem, 0x1005C524, 10.0f);
    put_single(w.mem, 0x1005C530, -5.0f);
    put_single(w.mem, 0x1005C534, 600.0f);
    // Base heights of the placed widgets: 300 for widget 559 and -40, a signed word, for 474 and
    // 600. Row 3 adds 54 * 3 = 162, giving 462 and 122 before the adjustment.
    put_word(w.mem, kOwner + 0x418, 300);
    put_word(w.mem, kOwner + 0x41C, static_cast<uint32_t>(-40));
    std::vector<std::pair<uint32_t, double>> placed;
    uint32_t missing = 0;
    // The made-up address carries the widget's id, so the placed list shows which widget got which
    // height. missing is captured by reference, so each case can make another id come back as 0.
    program(0x02A72CE8,
            [&](GuestContext* c, uint8_t*) { c->r[3] = c->r[4] == missing ? 0 : 0x30000000 + c->r[4]; });
    program(0x02ADEF64, [&](GuestContext* c, uint8_t*) { placed.emplace_back(c->r[3], c->f[1].ps0); });
    struct Case {
        uint16_t cursor, count, flag;
        uint8_t busy;
        uint32_t missing;
        std::vector<std::pair<uint32_t, double>> placed;
    };
    // The bottom is the top plus 2 * 54 + 10: 462 + 118 = 580 stays under 600 and gets the usual
    // -5. Row 7 starts at 300 + 378 = 678, so its bottom 796 is pulled up by 196, giving 482 and
    // -40 + 378 - 196 = 142. The empty lists are cases in which the override must not place
    // anything.
    const Case cases[] = {
        // row 3: top 462, bottom 580 within the limit: adjust -5
        {6, 7, 1, 0, 0, {{0x30000000 + 559, 457}, {0x30000000 + 474, 117}, {0x30000000 + 600, 117}}},
        // row 7: bottom 796 passes 600: adjust -196
        {5, 7, 2, 0, 0, {{0x30000000 + 559, 482}, {0x30000000 + 474, 142}, {0x30000000 + 600, 142}}},
        {3, 7, 1, 0, 474, {{0x30000000 + 559, 482}, {0x30000000 + 600, 142}}},  // row 5, widget 474 absent
        {2, 7, 1, 0, 0, {}},
        {6, 6, 1, 0, 0, {}},
        {6, 7, 0, 0, 0, {}},
        {6, 7, 0xFFFF, 0, 0, {}},  // a negative flag
        {6, 7, 1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        placed.clear();
        missing = c.missing;
        set_box(c.count, false, c.cursor);
        put_half(w.mem, kGuiState + 0xA, c.flag);
        put_half(w.mem, kGuiState + 0xE, 2);
        put_byte(w.mem, kGuiState + 0x3, c.busy);
        w.world.ctx.r[3] = kOwner;
        w.world.ctx.r[4] = kGuiState;
        guest_02687d38(&w.world.ctx, w.mem);
        EXPECT_EQ(placed, c.placed) << c.cursor << " " << c.count << " " << c.flag;
    }
}

// Layout objects of 0x90 bytes: type tag, flags, y.
uint32_t layout_object(uint8_t* mem, uint32_t at, uint32_t tag, float y) {
    // The cleared block leaves the next link at 0x6C as 0, so an object ends its list until
    // another is hooked on.
    for (uint32_t i = 0; i < 0x90; i += 4) put_word(mem, at + i, 0);
    put_word(mem, at, tag);
    put_single(mem, at + 0x84, y);
    return at;
}

// Follows the shift through collecting, applying, reapplying and undoing. The menu update collects
// the objects and the layout update of their owning widget moves them, so both kinds of update are
// needed, in that order.
TEST_F(ItemGui, LayoutObjectsShiftOneRowWhileTheExtraEntryShows) {
    BoxMenu& b = *box;
    constexpr uint32_t kA = 0x100A7F30, kB = 0x100A7CB0, kArea = kObjects + 0x70000;
    const uint32_t w428 = b.tree.widget(428, 0, 0), w593 = b.tree.widget(593, 0, 0);
    b.tree.adopt(b.plate[0], w428);
    b.tree.adopt(b.plate[1], w593);
    const uint32_t list428 = kArea, list593 = kArea + 0x100;
    put_word(w.mem, w428 + 0xFC, list428);
    put_word(w.mem, w593 + 0xFC, list593);
    uint32_t objs[5];
    const uint32_t tags[5] = {0x1234, kA, kA, 0x1234, kB};
    // Hooks the objects into one chain: the list's word at 0x68 leads to the first, and each
    // object's word at 0x6C to the next. The objects tagged 0x1234 lie between the wanted ones and
    // must be passed over.
    for (int i = 0; i < 5; ++i) {
        objs[i] = layout_object(w.mem, kArea + 0x200 + 0x100 * i, tags[i], 100.0f + i);
        put_word(w.mem, i == 0 ? list428 + 0x68 : objs[i - 1] + 0x6C, objs[i]);
    }
    const uint32_t obj593 = layout_object(w.mem, kArea + 0x800, kA, 50.0f);
    put_word(w.mem, list593 + 0x68, obj593);
    auto layout_update = [&](uint32_t widget) {
        w.world.ctx.r[3] = widget;
        guest_02ae1e40(&w.world.ctx, w.mem);
    };
    auto y = [&](uint32_t o) { return single(w.mem, o + 0x84); };

    set_box(7, false, 0);
    gui_update();
    ItemSetState& s = item_set_state();
    ASSERT_EQ(s.shift_records.size(), 4u);
    EXPECT_EQ(s.shift_records[0].object, objs[1]);
    EXPECT_EQ(s.shift_records[1].object, objs[2]);
    EXPECT_EQ(s.shift_records[2].object, objs[4]);
    EXPECT_EQ(s.shift_records[3].object, obj593);
    EXPECT_EQ(s.last_gui, kGui);

    layout_update(w428);
    // One row is 54: object 1 started at 101 and goes to 155. The object with a foreign tag keeps
    // its 100.
    EXPECT_EQ(y(objs[1]), 155.0f);
    EXPECT_EQ(y(objs[2]), 156.0f);
    EXPECT_EQ(y(objs[4]), 158.0f);
    EXPECT_EQ(y(objs[0]), 100.0f);
    EXPECT_EQ(word(w.mem, objs[1] + 0x54), 0x00020000u);
    EXPECT_EQ(word(w.mem, list428 + 0x8C), 0x2u);
    layout_update(w593);
    EXPECT_EQ(y(obj593), 104.0f);
    // The game places an object anew: the shift applies to its new place.
    put_single(w.mem, objs[1] + 0x84, 120.0f);
    // An object that became something else is left alone.
    put_word(w.mem, objs[2], 0x9999);
    put_single(w.mem, objs[2] + 0x84, 7.0f);
    gui_update();  // the entry still shows: the countdown starts again
    layout_update(w428);
    // 120 + 54 = 174: the new place is taken as the base, and the shift is not added to the old
    // 155.
    EXPECT_EQ(y(objs[1]), 174.0f);
    EXPECT_EQ(y(objs[2]), 7.0f);

    // The menu closes: eight more layout updates of the first owner, then the objects go back.
    set_box(6, false, 0);
    gui_update();
    // The layout update just before the closing already counted as the first of the eight, so
    // these six bring it to seven and nothing moves yet. The next one is the eighth and undoes the
    // shift.
    for (int i = 0; i < 6; ++i) layout_update(w428);
    EXPECT_EQ(y(objs[1]), 174.0f);
    layout_update(w428);
    EXPECT_EQ(y(objs[1]), 120.0f);
    EXPECT_EQ(y(objs[4]), 104.0f);
    // The record of the object that changed its type is dropped too, without touching its y. The
    // second owner's record waits for that owner's own layout update, and last_gui stays set until
    // no record is left.
    EXPECT_EQ(s.shift_records.size(), 1u);
    EXPECT_EQ(s.last_gui, kGui);
    layout_update(w593);
    EXPECT_EQ(y(obj593), 50.0f);
    EXPECT_TRUE(s.shift_records.empty());
    EXPECT_EQ(s.last_gui, 0u);
    // A later opening collects them again; a missing object is reported with its owner.
    put_word(w.mem, objs[3] + 0x6C, 0);
    testing::internal::CaptureStdout();
    set_box(7, false, 0);
    gui_update();
    char line[96];
    std::snprintf(line, sizeof line, "item sets: box menu layout object not found (instance %08X)\n", w428);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find(line) != std::string::npos, true);
    EXPECT_EQ(s.shift_records.size(), 2u);  // objs[2] is no longer of its type, objs[4] is unlinked
}

TEST_F(ItemGui, WidgetSearchIsDepthFirstAndBounded) {
    BoxMenu& b = *box;
    // Two widgets with one id: the one under the first child is found before the sibling.
    const uint32_t deep = b.tree.widget(77, 0, 0), later = b.tree.widget(77, 0, 0);
    b.tree.adopt(b.text[0], deep);
    b.tree.adopt(word(w.mem, kGui + 0xF4), later);
    // The later widget hangs directly under the root, so a search by level would find it first;
    // going down the panel's branch reaches the deep one.
    EXPECT_EQ(find_gui_widget(w.mem, kGui, 77), deep);
    EXPECT_EQ(find_gui_widget(w.mem, kGui, 205), b.text[5]);
    EXPECT_EQ(find_gui_widget(w.mem, kGui, 4242), 0u);
    // A tree whose links loop ends after 600 widgets.
    put_word(w.mem, deep + 0x60, deep);
    // The tree has just 20 linked widgets, so the limit comes into play only through the loop,
    // where deep is its own first child.
    EXPECT_EQ(find_gui_widget(w.mem, kGui, 4242), 0u);
    put_word(w.mem, kGui + 0xF4, 0);
    // Without a root the search gives 0 even for the root's own id.
    EXPECT_EQ(find_gui_widget(w.mem, kGui, 1), 0u);
}

}  // namespace
