// The item-set file: what a line gives (set numbers, pairs, junk, wrap-around, comments,
// duplicates), the rewrite of a hostile file, a failed rewrite that keeps the old file,
// and the keys of the playing hunter's pouch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/game/items/item_fixture.h"
#include "platform/rewrite_temporary.h"

using namespace tnrx::item_fixture;

namespace {

// Checks the text form of item sets in both directions, with parse_item_sets and format_item_sets,
// and then through real files with read_item_sets and write_item_sets. The file tests point
// item_set_state().path into a temporary folder, after making an ItemWorld, whose constructor
// renews the item-set module. They compare raw bytes, so the header, the key order and the line
// ends count. The last test leaves files aside and checks how current_pouch and item_set_key build
// keys from guest memory. This constant is the line every written file starts with.
const std::string kHeader =
    "# Vanteo item sets (in the game: Item Box -> Item Sets): <hunter name>/<pouch>#<set>=item:count per "
    "pouch "
    "slot\n";

std::string read_file(const std::filesystem::path& p) {
    // Binary mode keeps CR and LF as they are in the file. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& p, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file when
    // the function returns.
    std::ofstream(p, std::ios::binary) << text;
}

TEST(ItemSetFile, LinesGiveTheirSets) {
    struct Case {
        const char* text;
        ItemSets sets;
    };
    // A key without a set number gets #1, and a pair without a number on both sides of its colon
    // is skipped, while text after a count is ignored. Numbers wrap to 16 bits: 70000 - 65536 =
    // 4464, and -1 gives 65535. A repeated key replaces the whole earlier set, and a space before
    // the "=" belongs to the key, making it a different one. A key with no usable pairs still
    // gives an empty set.
    const Case cases[] = {
        {"Aki/gunner=93:10\n", {{"Aki/gunner#1", {{93, 10}}}}},
        {"Aki/gunner#2=93:10,x,5:2junk, 7:1", {{"Aki/gunner#2", {{93, 10}, {5, 2}, {7, 1}}}}},
        {"A#1=70000:1,-1:1,4294967295:65536", {{"A#1", {{4464, 1}, {65535, 1}, {65535, 0}}}}},
        {"#A#1=1:1\nno equals\n\n\r\n", {}},
        {"A#1 =1:1\r\nA#1=2:2\r\n", {{"A#1 ", {{1, 1}}}, {"A#1", {{2, 2}}}}},
        {"A#1=1:1\nA#1=2:2,3:3\n", {{"A#1", {{2, 2}, {3, 3}}}}},
        {"A#1=\nB#1=:5,5:,:,,abc:def, +6:7\n", {{"A#1", {}}, {"B#1", {{6, 7}}}}},
        {"A#1=1:1\r\r\n", {{"A#1", {{1, 1}}}}},  // only one CR is dropped; the other ends the last pair
        {"x=y=1:2\n", {{"x#1", {}}}},            // cut at the first "="
    };
    for (const Case& c : cases) EXPECT_EQ(parse_item_sets(c.text), c.sets) << c.text;
}

// A hunter's name the line format would misread: written so that it reads back, while a
// file written before (a plain "%" in a name) still reads as it did.
TEST(ItemSetFile, EveryHunterNameReadsBack) {
    struct Case {
        const char* name;
        const char* line;  // as written
    };
    // Escaped are "=", "%" and line ends wherever they stand, but "#" only at the start, where it
    // would make the line a comment. Inside a name it stays, as in Bo#b.
    const Case cases[] = {
        {"Aki", "Aki/gunner#1=1:2"},     {"A=B", "A%3DB/gunner#1=1:2"},
        {"#Bob", "%23Bob/gunner#1=1:2"}, {"Bo#b", "Bo#b/gunner#1=1:2"},
        {"50%", "50%25/gunner#1=1:2"},   {"Two\nLines\r", "Two%0ALines%0D/gunner#1=1:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemSets sets{{std::string(c.name) + "/gunner#1", {{1, 2}}}};
        const std::string text = format_item_sets(sets);
        EXPECT_EQ(text, kHeader + c.line + "\n");
        EXPECT_EQ(parse_item_sets(text), sets);
    }
    // Neither "%of" nor "%4/" has two hex digits after the "%", so both are kept as plain text.
    EXPECT_EQ(parse_item_sets("50%off/gunner#1=1:2\n5%4/gunner#2=3:4\n"),
              (ItemSets{{"50%off/gunner#1", {{1, 2}}}, {"5%4/gunner#2", {{3, 4}}}}));
}

TEST(ItemSetFile, AHostileFileIsRewrittenInKeyOrderWithLfLines) {
    TempFolder tmp;
    ItemWorld w;
    item_set_state().path = tmp / "vanteo-item-sets.ini";
    std::string long_value, long_expected;
    // 5000 pairs make a value of 5000 * 4 - 1 = 19999 characters, which must come back without
    // being cut.
    for (int i = 0; i < 5000; ++i) {
        long_value += (i ? "," : "") + std::string("1:2");
        long_expected += (i ? "," : "") + std::string("1:2");
    }
    write_file(item_set_state().path,
               "# comment=with equals\r\n"
               "Zed/gunner#1=" +
                   long_value +
                   "\r\n"
                   "Bea/blademaster#3=1:1\r\n"
                   "Aki/gunner=93:10,x,5:2junk, 7:1\r\n"
                   "no equals here\r\n"
                   "\r\n"
                   "Bea/blademaster#3=2:2,70000:1,-1:1\r\n"
                   "Aki/gunner#2 =4:4\r\n"
                   "Cid/gunner#4=:5,5:,:,,abc:def,12:34");
    // Reads and rewrites in one step. Comments, blank lines and junk are not carried over, the
    // second Bea line replaces the first, and the last line is read although it has no line end.
    ASSERT_TRUE(write_item_sets(read_item_sets()));
    EXPECT_EQ(read_file(item_set_state().path), kHeader +
                                                    "Aki/gunner#1=93:10,5:2,7:1\n"
                                                    "Aki/gunner#2 =4:4\n"
                                                    "Bea/blademaster#3=2:2,4464:1,65535:1\n"
                                                    "Cid/gunner#4=12:34\n"
                                                    "Zed/gunner#1=" +
                                                    long_expected + "\n");
}

TEST(ItemSetFile, MissingFileReadsEmptyAndAFailedRewriteKeepsTheOldFile) {
    TempFolder tmp;
    ItemWorld w;
    item_set_state().path = tmp / "none.ini";
    EXPECT_TRUE(read_item_sets().empty());
    // The parent folder does not exist, and the write reports failure.
    item_set_state().path = tmp / "no-folder" / "vanteo-item-sets.ini";
    EXPECT_FALSE(write_item_sets({{"A#1", {{1, 1}}}}));

    // The temporary file's place is taken by a folder: the write fails before the rename.
    const std::filesystem::path file = tmp / "vanteo-item-sets.ini";
    item_set_state().path = file;
    write_file(file, "A#1=5:5\n");
    const std::filesystem::path blocker = tnrx::platform::rewrite_temporary(file);
    std::filesystem::create_directory(blocker);
    EXPECT_FALSE(write_item_sets({{"B#1", {{1, 1}}}}));
    EXPECT_EQ(read_file(file), "A#1=5:5\n");
    std::filesystem::remove(blocker);
    // With the folder gone the same path can be written again. The pair 0:0 is written out like
    // the others, so the slots keep their places in the line.
    ASSERT_TRUE(write_item_sets({{"B#1", {{1, 1}, {0, 0}}}}));
    EXPECT_EQ(read_file(file), kHeader + "B#1=1:1,0:0\n");
}

// Something in the file's place that cannot be read reads as no sets, and is told once
// (the menu reads the file at every use) until the file can be read again.
TEST(ItemSetFile, AFileThatCannotBeReadIsToldOnceAndReadsEmpty) {
    TempFolder tmp;
    ItemWorld w;
    const std::filesystem::path file = tmp / "vanteo-item-sets.ini";
    item_set_state().path = file;
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(file);
        // One byte over the limit, for the kind that is unreadable by its size.
        ASSERT_TRUE(tnrx::fixture::make_unreadable(file, kind, kMaxItemSetFile + 1));
        // Opening a FIFO for reading normally blocks until a writer comes; the guard is set up
        // before the read so that such a wait is noticed.
        tnrx::fixture::FifoOpenGuard guard(file, kind);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(read_item_sets().empty());
        // The second reader gives no value instead of an empty set list, so a rewrite can tell an
        // unreadable file from an empty one. It must add no message: the output below holds a
        // single one for both calls.
        EXPECT_FALSE(read_item_sets_for_rewrite());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "cannot read " + file.string() + ": " + tnrx::fixture::unreadable_reason(kind, "16 MiB") +
                      "; no item sets are read from it\n");
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
    }
    // Readable again, then unreadable once more: told again.
    std::filesystem::remove_all(file);
    write_file(file, "A#1=5:5\n");
    // This successful read is what makes the next failure be told again.
    EXPECT_EQ(read_item_sets().size(), 1u);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    testing::internal::CaptureStderr();
    read_item_sets();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST(ItemSetFile, CurrentPouchNamesTheHuntersKeys) {
    struct Case {
        bool gunner;
        std::string name;
        std::string key_base;
    };
    const Case cases[] = {
        {true, "Aki", "Aki/gunner"}, {false, "Aki", "Aki/blademaster"},
        {true, "", "hunter/gunner"}, {false, std::string(24, 'N'), std::string(24, 'N') + "/blademaster"},
        {true, "A=b", "A=b/gunner"},
    };
    for (const Case& c : cases) {
        ItemWorld w;
        w.gunner = c.gunner;
        w.set_name(c.name);
        // A name that fills all 24 bytes has no end mark, so reading one byte too many would put
        // this X into the key.
        w.mem[kUser + 0x3B + 24] = 'X';  // past the 24 name bytes
        // Distinct values in all registers: the fake game function writes r3, so the comparison
        // below fails unless current_pouch restores the context.
        for (int i = 0; i < 32; ++i) w.world.ctx.r[i] = 0x1000 + i;
        const GuestContext before = w.world.ctx;
        const PouchInfo info = current_pouch(&w.world.ctx, w.mem);
        EXPECT_EQ(std::memcmp(&before, &w.world.ctx, sizeof before), 0);
        EXPECT_EQ(info.key_base, c.key_base);
        EXPECT_EQ(info.hunter, kUser + 0x38);
        EXPECT_EQ(info.gunner, c.gunner);
        EXPECT_EQ(info.pouch, c.gunner ? kGunPouch : kBladePouch);
        EXPECT_EQ(info.slots, c.gunner ? 32u : 24u);
        // Sets count from 0 in the code and from 1 in the key, so index 4 becomes #5. The "=" in a
        // name stays in the key; it is escaped only when the file is written.
        EXPECT_EQ(item_set_key(info, 4), c.key_base + "#5");
    }
    ItemWorld w;
    put_word(w.mem, kUserDataWord, 0);
    const PouchInfo none = current_pouch(&w.world.ctx, w.mem);
    EXPECT_EQ(none.pouch, 0u);
    EXPECT_EQ(none.slots, 0u);
    EXPECT_TRUE(none.key_base.empty());
    // The new ItemWorld reset the counts, so the calls from the cases above do not show here:
    // without user data the game function must not be asked at all.
    EXPECT_EQ(calls(0x02199E48), 0);
}

}  // namespace
