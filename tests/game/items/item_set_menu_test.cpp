// Item sets in the item box menu over fake item-box bodies: registering and loading a set
// with the printed and posted results and the file after a hostile seed, the cursor order
// with the extra entry, the choosers' texts, pages and ways out, and the matching of a set
// against the Item Box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/game/items/item_fixture.h"

using namespace tnrx;

using namespace tnrx::item_fixture;

namespace {

// The first line of a saved file. A registration rewrites the whole file with this header and
// drops older comment lines, so the expected contents below begin with it.
const std::string kHeader =
    "# Vanteo item sets (in the game: Item Box -> Item Sets): <hunter name>/<pouch>#<set>=item:count per "
    "pouch "
    "slot\n";

// Binary mode keeps line ends as they are, so a stray CR would show up in a comparison. A file
// that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ItemMenu : testing::Test {
    TempFolder tmp;
    ItemWorld w;
    std::vector<std::string> posted;

    void SetUp() override {
        // These have to be cleared before install_item_sets runs below, because it looks at them:
        // a leftover TNRX_ITEMSET_PROBE, for example, would start a thread that prints into the
        // captured output.
        for (const char* v : {"TNRX_ITEMSET_PROBE", "TNRX_DUMP_GUI", "TNRX_GUI_TEST"}) unsetenv(v);
        // The game's own text body answers 0, so a string that text() finds behind r3 comes from
        // the item sets and not from the game.
        program(0x02141DE0, [](GuestContext* c, uint8_t*) { c->r[3] = 0; });
        // No button is pressed unless a test says otherwise, so the chooser stays on its page.
        program(0x0221A430, [](GuestContext* c, uint8_t*) { c->r[3] = 0; });
        install_item_sets(tmp.path(), [this](const std::string& text) { posted.push_back(text); });
        // Offset 0xC holds the number of entries in the box menu. Six is the game's own number for
        // the full box; an update raises it to 7 for the extra entry.
        put_half(w.mem, kState + 0xC, 6);
    }
    uint8_t* mem() { return w.mem; }
    uint16_t field(uint32_t offset) { return half(w.mem, kState + offset); }
    void set_field(uint32_t offset, uint16_t v) { put_half(w.mem, kState + offset, v); }

    // One call of the menu update: the game's body runs step and leaves r3 = result.
    uint32_t update(std::function<void()> step, uint32_t result) {
        // step runs inside the game's body, so the code around that body sees the menu fields
        // before and after the change, as it would when the game itself moves a cursor. Fields set
        // before update() count as the old state, fields set in step as the new one.
        program(0x021F0E7C, [step, result](GuestContext* c, uint8_t*) {
            if (step) step();
            c->r[3] = result;
        });
        // r3 is the menu on the way in and the result on the way out, so it is set again for each
        // call.
        w.world.ctx.r[3] = kMenu;
        guest_021f0e7c(&w.world.ctx, w.mem);
        return w.world.ctx.r[3];
    }
    // The player confirms in the open submenu with its cursor on entry sub.
    uint32_t confirm_submenu(uint16_t sub) {
        // The cursor stands on entry 6, the extra one, and 0xA = 1 means that its submenu is open.
        // Without both, the confirmation would not belong to the item sets.
        set_field(0x6, 6);
        set_field(0xA, 1);
        // A body result of 1 is the game's report of a confirmation. The same call serves both
        // levels: with no chooser open, sub picks Register (0) or Load (1); with one open, it
        // picks the set, counted from 0.
        return update([this, sub] { set_field(0x8, sub); }, 1);
    }
    // Asks for a text as the game would: group in r4, index in r5 and the return address in lr,
    // which matters for group 47. A fresh context keeps the menu's registers out of the call and
    // borrows just the stack pointer. "<game>" stands for an r3 of 0, where the item sets supplied
    // nothing.
    std::string text(uint32_t group, uint32_t index, uint32_t caller = 0) {
        GuestContext c{};
        c.r[1] = w.world.ctx.r[1];
        c.r[4] = group;
        c.r[5] = index;
        c.lr = caller;
        guest_02141de0(&c, w.mem);
        return c.r[3] != 0 ? std::string(reinterpret_cast<const char*>(w.mem + c.r[3]))
                           : std::string("<game>");
    }
};

TEST_F(ItemMenu, RegisteringAndLoadingASetReportTheirResults) {
    // A hostile file from before: CRLF, comments, duplicates, junk pairs, an over-long line.
    std::string long_line = "Zed/gunner#1=";
    // This makes a line of more than 12,000 characters, which has to come through the rewrite
    // without being cut. Only its trailing comma is dropped.
    for (int i = 0; i < 3000; ++i) long_line += "9:9,";
    // Of the two Bea lines the later one wins, and its junk is cleaned pair by pair: "x" is
    // skipped and "3:3junk" is kept as 3:3. The line without a pair disappears.
    std::ofstream(tmp / "vanteo-item-sets.ini", std::ios::binary)
        << "# old header\r\nBea/blademaster#3=1:1\r\nBea/blademaster#3=2:2,x,3:3junk\r\nno pairs\r\n"
        << long_line << "\r\nAki/gunner=5:5\r\n";
    std::vector<ItemSlot> pouch(32);
    for (uint16_t i = 0; i < 12; ++i) {
        // Slots 0 to 7 get counts 1 to 8 and slots 8 to 11 a count of 1, which makes the missing
        // number at the end of the test 4.
        pouch[i] = {static_cast<uint16_t>(100 + i), static_cast<uint16_t>(i < 8 ? i + 1 : 1)};
        w.set_item_name(100 + i, "Item " + std::to_string(100 + i));
    }
    w.put_slots(kGunPouch, pouch);
    w.set_item_name(5, "Old Potion");

    testing::internal::CaptureStdout();
    // The result is 0 although the body returned 1: the confirmation is used up here and the
    // caller does not see it.
    EXPECT_EQ(confirm_submenu(0), 0u);  // Register Item Set: the chooser opens
    EXPECT_EQ(item_set_state().mode, 1);
    // This halfword is the submenu's number of rows and the one at 0x10170F4C the index of its
    // first label. The chooser shows five rows from text 380; the Register/Load submenu shows two
    // from 386.
    EXPECT_EQ(half(mem(), 0x10170F3C), 5);
    EXPECT_EQ(half(mem(), 0x10170F4C), 380);
    EXPECT_EQ(field(0xE), 5);
    EXPECT_EQ(confirm_submenu(1), 0u);  // Set 2
    EXPECT_EQ(item_set_state().mode, 0);
    // Picking a set closes the submenu and restores the two-row description, so the next opening
    // starts at Register/Load again.
    EXPECT_EQ(field(0xA), 0);
    EXPECT_EQ(field(0xE), 2);
    EXPECT_EQ(half(mem(), 0x10170F4C), 386);

    // The rewritten file is ordered by key, not by the order of the seed, and the old key
    // "Aki/gunner" comes back as "Aki/gunner#1".
    std::string expected = kHeader + "Aki/gunner#1=5:5\nAki/gunner#2=";
    // All 32 slots are written, the empty ones as 0:0, so that an item's position in the list is
    // its slot in the pouch.
    for (int i = 0; i < 32; ++i)
        expected += (i ? "," : "") + std::to_string(pouch[i].item) + ":" + std::to_string(pouch[i].count);
    std::string zed = "Zed/gunner#1=";
    for (int i = 0; i < 3000; ++i) zed += (i ? "," : "") + std::string("9:9");
    expected += "\nBea/blademaster#3=2:2,3:3\n" + zed + "\n";
    EXPECT_EQ(read_file(tmp / "vanteo-item-sets.ini"), expected);

    // The pouch is used up; the Item Box holds the first eight items but not the last four.
    w.put_slots(kGunPouch, std::vector<ItemSlot>(32));
    std::vector<ItemSlot> box(100);
    // Box slots 10 to 17 hold 20 of each item, more than the set asks for, so these eight can be
    // filled completely.
    for (uint16_t i = 0; i < 8; ++i) box[10 + i] = {static_cast<uint16_t>(100 + i), 20};
    w.put_slots(kBox, box);
    EXPECT_EQ(confirm_submenu(1), 0u);  // Load Item Set
    EXPECT_EQ(item_set_state().mode, 2);
    // The titles are made from the stored set while the chooser is open. The pouch is already
    // empty here, so the names cannot come from it.
    EXPECT_EQ(text(46, 381), "Set 2: Item 100");
    EXPECT_EQ(
        text(47, 182, 0x026508C4),
        "Item 100 x1, Item 101 x2, Item 102 x3,\r\nItem 103 x4, Item 104 x5, Item 105 x6,\r\n ... (6 more)");
    EXPECT_EQ(text(46, 380), "Set 1: Old Potion");  // the old key without a set number is set 1
    EXPECT_EQ(text(46, 382), "Set 3 (empty)");
    EXPECT_EQ(text(47, 183, 0x026508C4), "No items registered in this set.");
    // Row 1 is Set 2. Items 108 to 111 are asked for once each and the box has none of them, hence
    // 4 missing; the other eight are loaded all the same.
    EXPECT_EQ(confirm_submenu(1), 0u);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out,
              "item sets: Item set 2 registered (12 items, Gunner's Pouch)\n"
              "item sets: Item set 2 loaded - 4 missing (not in the Item Box)\n");
    // The posted text is the printed line without its "item sets: " prefix.
    EXPECT_EQ(posted, (std::vector<std::string>{"Item set 2 registered (12 items, Gunner's Pouch)",
                                                "Item set 2 loaded - 4 missing (not in the Item Box)"}));
    // Sound 5 plays once for each of the four confirmations. A load with missing items still
    // counts as a success.
    EXPECT_EQ(w.sounds, (std::vector<uint32_t>{5, 5, 5, 5}));
    const std::vector<ItemSlot> loaded = w.slots(kGunPouch, 32);
    for (uint16_t i = 0; i < 8; ++i)
        EXPECT_EQ(loaded[i], (ItemSlot{static_cast<uint16_t>(100 + i), uint16_t(i + 1)}));
    for (int i = 8; i < 32; ++i) EXPECT_EQ(loaded[i], ItemSlot{});
    // A slot takes 4 bytes, so this is box slot 10: it held 20 and gave 1 to the pouch.
    EXPECT_EQ(w.slots(kBox + 4 * 10, 1)[0], (ItemSlot{100, 19}));
    EXPECT_EQ(field(0x8), 1);  // back on Load Item Set's row of the submenu
}

TEST_F(ItemMenu, SmallCountsAndFailuresAreReported) {
    w.gunner = false;
    // The blademaster's pouch has 24 slots, against 32 for the gunner's.
    std::vector<ItemSlot> pouch(24);
    w.put_slots(kBladePouch, pouch);
    testing::internal::CaptureStdout();
    confirm_submenu(0);
    confirm_submenu(0);  // an empty pouch registers set 1
    // Three pieces in one slot are reported as "1 item": the message counts filled slots, not
    // pieces, and uses the singular for one.
    pouch[5] = {7, 3};
    w.put_slots(kBladePouch, pouch);
    confirm_submenu(0);
    confirm_submenu(2);
    confirm_submenu(1);
    confirm_submenu(3);  // set 4 was never registered
    // The folder of this path does not exist, so the file is absent when it is read, which is no
    // error, and the write then fails with ENOENT.
    item_set_state().path = tmp / "missing-folder" / "x.ini";
    confirm_submenu(0);
    confirm_submenu(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "item sets: Item set 1 registered (0 items, Blademaster's Pouch)\n"
              "item sets: Item set 3 registered (1 item, Blademaster's Pouch)\n"
              "item sets: Item set 4 is empty\n"
              "item sets: Couldn't save the item set: cannot write " +
                  (tmp / "missing-folder" / "x.ini").string() + ": " + std::strerror(ENOENT) + "\n");
    // One sound per confirmation. The two 2s belong to the load of the empty set 4 and to the
    // failed save; opening a chooser plays 5 in either case.
    EXPECT_EQ(w.sounds, (std::vector<uint32_t>{5, 5, 5, 5, 5, 2, 5, 2}));
}

// A registration on a disk that refuses the file: the line (printed and posted) names the
// file and the reason, the refusal's sound plays, and the folder stays as it was.
TEST_F(ItemMenu, ARegistrationThatCannotBeWrittenNamesThePathAndReason) {
    // Where alone_in_process() returns false the test ends here and passes without checking
    // anything.
    if (!alone_in_process()) return;
    w.gunner = false;
    std::vector<ItemSlot> pouch(24);
    pouch[0] = {7, 3};
    w.put_slots(kBladePouch, pouch);
    // The old file holds a different set from the one registered below, so a write that got
    // through, even in part, would change its contents.
    const std::string old = kHeader + "hunter/blademaster#2=1:1\n";
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        // Both folders are made anew for each fault. folder is declared after root and is
        // therefore destroyed first, while the root it was prepared in still exists.
        TempFolder root;
        WriteFaultFolder folder;
        if (!folder.prepare(fault.fault, root.path(), {{"vanteo-item-sets.ini", old}}))
            GTEST_SKIP() << "no mount namespace here";
        item_set_state().path = folder.target("vanteo-item-sets.ini");
        // The fixture lives through all the faults, so results of the previous round have to be
        // cleared before the exact comparisons.
        posted.clear();
        w.sounds.clear();
        testing::internal::CaptureStdout();
        confirm_submenu(0);
        confirm_submenu(0);
        const std::string line =
            "Couldn't save the item set: cannot write " + folder.reason("vanteo-item-sets.ini", false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "item sets: " + line + "\n");
        EXPECT_EQ(posted, std::vector<std::string>{line});
        EXPECT_EQ(w.sounds, (std::vector<uint32_t>{5, 2}));
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

TEST_F(ItemMenu, AFileThatCannotBeReadIsNeverReplacedByARegistration) {
    w.gunner = false;
    std::vector<ItemSlot> pouch(24);
    pouch[0] = {7, 3};
    w.put_slots(kBladePouch, pouch);
    // A FIFO would block a plain read for good; a folder and an oversized file cannot be
    // read whole. Each stays as it was, and the registration says it could not save.
    const std::filesystem::path fifo = tmp / "fifo.ini", folder = tmp / "folder.ini", huge = tmp / "huge.ini";
    // A FIFO with no writer makes an ordinary open for reading wait, so a missing check would show
    // as a hanging test, not as a failed comparison.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    { std::ofstream(huge) << "hunter/blademaster#1=1:1\n"; }
    // One byte over the limit is enough to be refused. The braces above close the stream first, so
    // the text is on disk before the file is stretched with zero bytes.
    std::filesystem::resize_file(huge, kMaxItemSetFile + 1);
    testing::internal::CaptureStdout();
    for (const auto& p : {fifo, folder, huge}) {
        item_set_state().path = p;
        confirm_submenu(0);
        confirm_submenu(0);
    }
    // The message carries no path or reason here, unlike a failed write: the registration stops at
    // the unreadable file before it tries to write.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "item sets: Couldn't save the item set\n"
              "item sets: Couldn't save the item set\n"
              "item sets: Couldn't save the item set\n");
    EXPECT_EQ(w.sounds, (std::vector<uint32_t>{5, 2, 5, 2, 5, 2}));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::filesystem::file_size(huge), kMaxItemSetFile + 1);
    // The old line is 25 bytes long with its newline, so this compares all the real content in
    // front of the zero filling.
    EXPECT_EQ(read_file(huge).substr(0, 25), "hunter/blademaster#1=1:1\n");
}

TEST_F(ItemMenu, WithoutUserDataTheChooserOpensEmptyAndClosesSilently) {
    // A zero user-data word means that no hunter is loaded, so there is neither a name for a key
    // nor a pouch to fill.
    put_word(mem(), kUserDataWord, 0);
    testing::internal::CaptureStdout();
    confirm_submenu(1);
    EXPECT_EQ(item_set_state().mode, 2);
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(text(46, 380 + k), "Set " + std::to_string(k + 1) + " (empty)");
    // With user data, loading an empty set would report "is empty"; here the pick just closes the
    // chooser.
    confirm_submenu(0);
    EXPECT_EQ(item_set_state().mode, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(posted.size(), 0u);
}

TEST_F(ItemMenu, CursorStepsThroughTheDisplayedOrder) {
    struct Case {
        bool small;
        uint16_t before, game_moves_to, expected;
    };
    // The full box shows 0, 1, 2, 6, 3, 4, 5 and the small box 0, 1, 2, 6, while the game steps by
    // number and wraps at the ends. From 6 the game's step down lands on 0, which is turned into 3
    // in the full box but stays 0 in the small one, where 6 is last.
    const Case cases[] = {
        {false, 6, 0, 3}, {false, 3, 2, 6}, {false, 5, 6, 0}, {false, 0, 6, 5}, {false, 2, 3, 6},
        {false, 6, 5, 2}, {false, 1, 2, 2}, {false, 0, 2, 2},  // a jump of two is the game's own
        {true, 6, 0, 0},  {true, 0, 6, 6},  {true, 2, 3, 6},  {true, 6, 5, 2},
    };
    for (const Case& c : cases) {
        put_byte(mem(), kState + 0x2, c.small ? 1 : 0);
        // The game's own number of entries is 3 or 6, yet both must end up as 7, because the extra
        // entry has number 6 in either box.
        set_field(0xC, c.small ? 3 : 6);
        set_field(0xA, 0);
        set_field(0x6, c.before);
        // The move happens inside the body, so the old position is still known when the new one is
        // corrected.
        update([&] { set_field(0x6, c.game_moves_to); }, 0);
        EXPECT_EQ(field(0xC), 7);
        EXPECT_EQ(field(0x6), c.expected) << c.small << " " << c.before << "->" << c.game_moves_to;
    }
    // The first call described the seventh entry's submenu.
    EXPECT_EQ(half(mem(), 0x10170F3C), 2);
    EXPECT_EQ(half(mem(), 0x10170F4C), 386);
    EXPECT_EQ(half(mem(), 0x10170F5C), 180);
    EXPECT_EQ(text(46, 395), "Item Sets");
    EXPECT_EQ(text(46, 387), "Load Item Set");
    EXPECT_EQ(text(47, 180, 0x026508C4),
              "Save your pouch as an item set and\r\nrefill it from the Item Box in one go.");
    // Index 180 of group 47 is answered only for the right return address. Any other caller of the
    // same index has to get the game's text.
    EXPECT_EQ(text(47, 180, 0x02000000), "<game>");
}

// A hook is a plain function pointer and cannot capture anything, so the buttons reach it through
// this global.
int pressed_bits = 0;
void pressed_override(GuestContext* c, uint8_t*) { c->r[3] = static_cast<uint32_t>(pressed_bits); }

TEST_F(ItemMenu, ChooserPagesAndWaysOut) {
    set_hook(0x0221A430, pressed_override);  // the pressed-buttons function is called through its hook
    confirm_submenu(1);
    ASSERT_EQ(item_set_state().mode, 2);
    struct Step {
        int bits;
        uint32_t page;
    };
    // Bit 0x8 turns forward and bit 0x4 back, both around the end of four pages: 3 goes to 0, and
    // 0 goes back to 3. The last step presses nothing and must leave the page alone.
    for (const Step& s :
         {Step{0x8, 1}, Step{0x8, 2}, Step{0x8, 3}, Step{0x8, 0}, Step{0x4, 3}, Step{0x0, 3}}) {
        pressed_bits = s.bits;
        // The submenu has to read as open before each update; a 0 here would count as leaving the
        // chooser.
        set_field(0xA, 1);
        update({}, 0);
        EXPECT_EQ(item_set_state().page, s.page) << s.bits;
    }
    // The 5 is from opening the chooser and the five 6s are from the five page turns. The step
    // without a button is silent.
    EXPECT_EQ(w.sounds, (std::vector<uint32_t>{5, 6, 6, 6, 6, 6}));
    // Backing out of the chooser shows the Register/Load submenu again on the chooser's row.
    pressed_bits = 0;
    // Here 0xA falls to 0 inside the body, which is the player backing out of an open submenu, so
    // the parent submenu is put back.
    update([this] { set_field(0xA, 0); }, 0);
    EXPECT_EQ(item_set_state().mode, 0);
    EXPECT_EQ(field(0xA), 1);
    EXPECT_EQ(field(0x8), 1);
    EXPECT_EQ(field(0xE), 2);
    EXPECT_EQ(text(47, 182, 0x026508C4),
              "Choose a set: your pouch goes into the\r\nItem Box and the set comes out of it.");
    // Leaving the menu another way (on the entry list before and after) closes it too.
    confirm_submenu(0);
    ASSERT_EQ(item_set_state().mode, 1);
    // Now 0xA is 0 before the body runs as well, so nothing was backed out of and the chooser just
    // ends.
    set_field(0xA, 0);
    update({}, 0);
    EXPECT_EQ(item_set_state().mode, 0);
    EXPECT_EQ(field(0x8), 0);
    // The hook would outlive this test and feed pressed_bits to later tests in the same process.
    set_hook(0x0221A430, nullptr);
}

TEST(ItemSetMatch, TheSetComesOutOfTheItemBox) {
    struct Case {
        const char* name;
        std::vector<ItemSlot> pouch, box, set;
        std::vector<ItemSlot> pouch_after, box_after;
        // missing counts pieces, not slots: a set of 2 and 4 pieces with none at hand gives 6.
        int missing;
    };
    // The pouch goes into the box first and the set is then taken out. In the stacking case 10
    // pieces meet a stack of 95: 4 fill it to 99 and 6 open a new slot, then the set takes its 10
    // from the first stack and leaves 89 and 6. Without a box the 5 pieces stay in their slot,
    // which covers the 2 wanted, so nothing is missing.
    const Case cases[] = {
        {"nothing of the set anywhere",
         {{1, 5}, {2, 3}},
         {{}, {}, {}},
         {{8, 2}, {9, 4}},
         {{}, {}},
         {{1, 5}, {2, 3}, {}},
         6},
        {"the pouch held the set: back via the box, stacking to 99",
         {{1, 10}, {2, 3}},
         {{1, 95}, {}, {}},
         {{1, 10}, {2, 3}},
         {{1, 10}, {2, 3}},
         {{1, 89}, {1, 6}, {}},
         0},
        {"full box: what does not fit stays, set items find no slot",
         {{1, 5}, {2, 3}},
         {{7, 1}},
         {{8, 2}, {9, 1}},
         {{1, 5}, {2, 3}},
         {{7, 1}},
         3},
        {"no box at all", {{1, 5}, {2, 0}}, {}, {{1, 2}}, {{1, 5}, {}}, {}, 0},
        {"a longer set loads only the pouch's slots",
         {{}, {}},
         {{4, 9}},
         {{4, 1}, {4, 2}, {4, 3}},
         {{4, 1}, {4, 2}},
         {{4, 6}},
         0},
        {"a shorter set leaves the other slots empty",
         {{}, {}, {}},
         {{5, 9}},
         {{5, 4}},
         {{5, 4}, {}, {}},
         {{5, 5}},
         0},
        {"partly in the box", {{}}, {{6, 2}, {6, 1}}, {{6, 5}}, {{6, 3}}, {{}, {}}, 2},
    };
    for (const Case& c : cases) {
        const MatchResult r = match_item_set(c.pouch, c.box, c.set);
        EXPECT_EQ(r.pouch, c.pouch_after) << c.name;
        EXPECT_EQ(r.box, c.box_after) << c.name;
        EXPECT_EQ(r.missing, c.missing) << c.name;
    }
}

TEST(ItemSetTexts, HelpLinesAndTitles) {
    const std::string e18 = "Eighteen chars x10";
    ASSERT_EQ(e18.size(), 18u);
    // Two of these with their commas make a line of 39 characters; a third would bring it to 59
    // and starts a new line. At most three lines are shown, the last one giving way to the rest
    // count: 10 items less 4 shown is 6.
    EXPECT_EQ(item_set_help_text(std::vector<std::string>(10, e18)),
              e18 + ", " + e18 + ",\r\n" + e18 + ", " + e18 + ",\r\n ... (6 more)");
    EXPECT_EQ(item_set_help_text({"A x1", "B x2"}), "A x1, B x2");
    const std::string e41(41, 'L');
    // An item too long to share a line gets one to itself and is not split. Three lines are just
    // enough here, so no rest count appears.
    EXPECT_EQ(item_set_help_text({"A x1", e41, "B x2"}), "A x1,\r\n" + e41 + ",\r\nB x2");
    EXPECT_EQ(item_set_help_text({e41, e41, e41, "C x3"}), e41 + ",\r\n" + e41 + ",\r\n ... (2 more)");

    EXPECT_EQ(item_set_title(0, {}), "Set 1 (empty)");
    EXPECT_EQ(item_set_title(4, {"Potion", "x"}), "Set 5: Potion");
    // A name of 16 bytes is kept whole. From 17 on it is cut to at most 15 bytes and a dot, which
    // makes 16 again.
    EXPECT_EQ(item_set_title(1, {"Sixteen bytes..."}), "Set 2: Sixteen bytes...");
    EXPECT_EQ(item_set_title(1, {"Seventeen bytes.."}), "Set 2: Seventeen bytes.");
    // A cut that would fall inside a two-byte character leaves the whole character out.
    EXPECT_EQ(item_set_title(2, {"ABCDEFGHIJKLMN\xC3\xA9xyz"}), "Set 3: ABCDEFGHIJKLMN.");
    // Thirteen letters and the two-byte character make exactly 15 bytes, so here the character
    // stays. With 14 letters, as above, the cut would split it.
    EXPECT_EQ(item_set_title(2, {"ABCDEFGHIJKLM\xC3\xA9xyz"}), "Set 3: ABCDEFGHIJKLM\xC3\xA9.");
    EXPECT_EQ(item_set_title(2, {"ABCDEFGHIJKL\xE2\x82\xAC\xE2\x82\xAC"}),
              "Set 3: ABCDEFGHIJKL\xE2\x82\xAC.");
}

TEST(ItemSetInstall, SetsTheFourItemBoxHooks) {
    // Earlier tests in the same process may have installed these hooks, so they are emptied first;
    // otherwise the checks below could pass without this install.
    for (uint32_t a : {0x021F0E7Cu, 0x026A6B80u, 0x02687D38u, 0x02AE1E40u}) set_hook(a, nullptr);
    TempFolder tmp;
    install_item_sets(tmp.path(), {});
    EXPECT_EQ(item_set_state().path, tmp / "vanteo-item-sets.ini");
    for (uint32_t a : {0x021F0E7Cu, 0x026A6B80u, 0x02687D38u, 0x02AE1E40u})
        EXPECT_NE(hook_slot(a)->load(), nullptr) << std::hex << a;
}

}  // namespace
