// The quests folder scanned into a library: packs from first-level folders, quests from
// quest files and save files at any depth, replacement by label, the order, pictures,
// details texts; and a hostile folder that must neither hang nor exhaust memory.
#include "game/quests/quest_library.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/temp_folder.h"
#include "tests/game/quests/quest_fixtures.h"

namespace {

using namespace tnrx::game;
using namespace quest_fixtures;

// The pointer leads into lib.quests and is valid only while that library lives unchanged. It is
// null when the label is absent, which the callers that dereference it at once do not check.
const QuestEntry* by_label(const QuestLibrary& lib, const std::string& label) {
    for (const QuestEntry& q : lib.quests)
        if (q.label == label) return &q;
    return nullptr;
}

const QuestPack* by_folder(const QuestLibrary& lib, const std::string& folder) {
    for (const QuestPack& p : lib.packs)
        if (p.folder == folder) return &p;
    return nullptr;
}

// A folder that does not exist is a normal state, not an error: the scan returns without throwing.
TEST(QuestLibrary, MissingFolderGivesAnEmptyLibrary) {
    const QuestLibrary lib = scan_quest_library("/nonexistent/quests");
    EXPECT_TRUE(lib.quests.empty());
    EXPECT_TRUE(lib.packs.empty());
}

TEST(QuestLibrary, PacksQuestsOrderAndTexts) {
    TempFolder dir;
    const auto q = dir.path();
    // Pack A: a deep quest with its picture and text beside it, pack.json and a cover.
    write_file(q / "A/deep/er/q_5.quest", quest_bytes("Deep Five"));
    write_text(q / "A/deep/er/q_5.png", "png");
    write_text(q / "A/deep/er/q_5.txt", "Hunt it down.\r\n");
    // Same stem as the deep quest but in another folder; the description check below fails if the
    // scan picks up this text.
    write_text(q / "A/q_5.txt", "wrong folder");
    write_file(q / "A/q_1.quest", quest_bytes("One in A"));
    write_text(q / "A/pack.json",
               R"({"name": "Pack \"A\"", "author": "Ann\tB", "description": "First pack"})");
    // Both pack pictures exist, and cover.jpg is the expected one: the base name cover outranks
    // pack, even though png outranks jpg among equal base names.
    write_text(q / "A/pack.png", "p");
    write_text(q / "A/cover.jpg", "c");
    // Pack B holds the same label later in path order: it replaces A's in place.
    write_file(q / "B/q_1.quest", quest_bytes("One in B"));
    write_file(q / "B/q_60012.quest", quest_bytes("Challenge"));
    // A save pack: a save file with two quests, and a quest file with a picture beside it.
    SaveFile save;
    // Slot 0 holds 12 + 7 = 19 meaningful bytes and then zeros up to 100, to show that trailing
    // zeros are cut off. Slot 2 is padded with a non-zero filler, and slot 1 stays empty, so the
    // scan must go on past a gap.
    save.slot(0, quest_bytes("Saved 9", 100, 0), "q_9.quest")
        .slot(2, quest_bytes("Saved 60001", 50), "q_60001.quest");
    // The next three slots must yield no quest: one has data but no name, one has a name but data
    // without the magic, and one has a name of spaces only.
    save.slot(3, quest_bytes("No name", 50), "");
    save.slot(4, std::vector<uint8_t>(10, 'z'), "q_4.quest");
    save.slot(5, quest_bytes("Spaces", 50), "    ");
    save.write(q / "DLC/quest1");
    write_file(q / "DLC/q_7.quest", quest_bytes("Seven"));
    write_text(q / "DLC/q_7.png", "png");
    write_text(q / "DLC/cover.png", "c");
    // Singles, and files that are no quests.
    write_file(q / "q_30.quest", quest_bytes("Thirty"));
    write_file(q / "q_20.quest", quest_bytes("Twenty"));
    // 8192 bytes is the largest quest accepted, and the file of 8193 bytes below is left out. The
    // 11-byte file is also left out: it ends one byte before the title length is complete.
    write_file(q / "q_8192.quest", quest_bytes("Max", 8192));
    write_file(q / "q_11.quest", quest_bytes("", 11));
    write_file(q / "q_8193.quest", quest_bytes("Over", 8193));
    std::vector<uint8_t> no_magic = quest_bytes("x");
    no_magic[0] = 'X';
    write_file(q / "q_40.quest", no_magic);
    write_file(q / "q_1x.quest", quest_bytes("x"));
    // Carries the same slots as DLC/quest1, yet q_9.quest is expected to come from DLC/quest1.
    write_file(q / "quest5", save.bytes);

    const QuestLibrary lib = scan_quest_library(q);
    ASSERT_EQ(lib.packs.size(), 3u);
    EXPECT_EQ(lib.packs[0].folder, "A");
    EXPECT_EQ(lib.packs[1].folder, "B");
    EXPECT_EQ(lib.packs[2].folder, "DLC");

    std::vector<std::string> labels;
    for (const QuestEntry& e : lib.quests) labels.push_back(e.label);
    // Packs come first in folder order, then the singles. Within A, "deep" sorts before "q_1".
    // q_1.quest keeps the place A gave it although its content is now B's, and in DLC "q_7" sorts
    // before "quest1", whose slots follow in slot order.
    const std::vector<std::string> expected = {"q_5.quest",  "q_1.quest",  "q_60012.quest",
                                               "q_7.quest",  "q_9.quest",  "q_60001.quest",
                                               "q_20.quest", "q_30.quest", "q_8192.quest"};
    EXPECT_EQ(labels, expected);

    const QuestPack& a = *by_folder(lib, "A");
    EXPECT_EQ(a.name, "Pack \"A\"");
    EXPECT_EQ(a.author, "Ann\tB");
    EXPECT_EQ(a.picture, q / "A/cover.jpg");
    EXPECT_FALSE(a.from_save);
    EXPECT_EQ(default_pack_mode(a), PackMode::choose);
    // These are indices into lib.quests. A has lost q_1.quest to B, so only index 0 is left, and
    // the counts in the details text follow that.
    EXPECT_EQ(a.quests, (std::vector<size_t>{0}));
    EXPECT_EQ(a.details,
              "By Ann\tB\n1 event and 0 challenge quests\n\nFirst pack\n\nAll: every quest of the pack stays "
              "installed, "
              "new ones too. Choose: pick quests one by one. Off: none installed.");

    const QuestEntry& deep = *by_label(lib, "q_5.quest");
    EXPECT_EQ(deep.pack, 0);
    EXPECT_EQ(deep.title, "Deep Five");
    EXPECT_EQ(deep.picture, q / "A/deep/er/q_5.png");
    EXPECT_EQ(deep.description, "Event quest 5 (q_5.quest)\nPack: Pack \"A\"\n\nHunt it down.");

    const QuestEntry& one = *by_label(lib, "q_1.quest");
    EXPECT_EQ(one.title, "One in B");
    EXPECT_EQ(one.pack, 1);
    EXPECT_EQ(one.file, q / "B/q_1.quest");
    const QuestPack& b = *by_folder(lib, "B");
    EXPECT_EQ(b.name, "B");
    // Index 1 lies in the place first made for A's quest, so a pack's indices must come from the
    // final owner of each quest and not from where its files were met.
    EXPECT_EQ(b.quests, (std::vector<size_t>{1, 2}));
    EXPECT_TRUE(b.details.starts_with("1 event and 1 challenge quests\n\nAll: "));
    EXPECT_EQ(by_label(lib, "q_60012.quest")->description, "Challenge quest 60012 (q_60012.quest)\nPack: B");

    const QuestPack& dlc = *by_folder(lib, "DLC");
    EXPECT_TRUE(dlc.from_save);
    EXPECT_TRUE(dlc.picture.empty());
    EXPECT_EQ(default_pack_mode(dlc), PackMode::all);
    EXPECT_TRUE(dlc.details.starts_with(
        "Norlec's downloadable quests, from console save files.\n2 event and 1 challenge"));
    // Pictures are ignored in a pack made from save files, both the cover and the one beside
    // q_7.quest.
    EXPECT_TRUE(by_label(lib, "q_7.quest")->picture.empty());
    const QuestEntry& saved = *by_label(lib, "q_9.quest");
    EXPECT_EQ(saved.file, q / "DLC/quest1");
    // The 100-byte slot comes back as 19 bytes, without its zero padding.
    EXPECT_EQ(saved.data, quest_bytes("Saved 9", 19));

    const QuestEntry& single = *by_label(lib, "q_20.quest");
    // A pack of -1 marks a quest that lies directly in the quests folder, and its description then
    // has no pack line.
    EXPECT_EQ(single.pack, -1);
    EXPECT_EQ(single.description, "Event quest 20 (q_20.quest)");
    EXPECT_EQ(by_label(lib, "q_8192.quest")->data.size(), 8192u);
}

// A pack stays in the list after losing its last quest, so the pack indices held by quests, here 1
// for B, do not shift.
TEST(QuestLibrary, APackWhoseOnlyQuestMovedCountsNone) {
    TempFolder dir;
    write_file(dir.path() / "A/q_1.quest", quest_bytes("a"));
    write_file(dir.path() / "B/q_1.quest", quest_bytes("b"));
    const QuestLibrary lib = scan_quest_library(dir.path());
    ASSERT_EQ(lib.packs.size(), 2u);
    EXPECT_TRUE(lib.packs[0].quests.empty());
    EXPECT_TRUE(lib.packs[0].details.starts_with("0 event and 0 challenge quests"));
    ASSERT_EQ(lib.quests.size(), 1u);
    EXPECT_EQ(lib.quests[0].pack, 1);
}

// Paths sort by UTF-16 code units: a character above U+FFFF (a surrogate pair, D83D...)
// comes before U+FF21, though its UTF-8 bytes sort after.
TEST(QuestLibrary, PathsSortByUtf16Units) {
    TempFolder dir;
    const std::string wide_a = "\xEF\xBC\xA1", smile = "\xF0\x9F\x98\x80";
    write_file(dir.path() / wide_a / "q_1.quest", quest_bytes("wide"));
    write_file(dir.path() / smile / "q_1.quest", quest_bytes("smile"));
    const QuestLibrary lib = scan_quest_library(dir.path());
    ASSERT_EQ(lib.packs.size(), 2u);
    // In UTF-16 the smile starts with D83D, below FF21, while in UTF-8 its F0 is above EF; a byte
    // sort would put the other folder first. The title check below confirms the same order, since
    // the later path replaces the earlier one.
    EXPECT_EQ(lib.packs[0].folder, smile);
    ASSERT_EQ(lib.quests.size(), 1u);
    EXPECT_EQ(lib.quests[0].title, "wide");
}

// On Linux ru_maxrss is in KiB and is the peak of the process, which never falls; only a
// difference between two readings tells what a step added.
long max_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(QuestLibrary, HostileFolderEndsWithBoundedMemory) {
    TempFolder dir;
    const auto q = dir.path();
    for (int i = 0; i < 500; ++i) {
        static const char* const names[] = {"q_%d.quest",  "q_%d.quest.bak", "q_%dx.quest", "..q_%d.quest",
                                            "q_%d..quest", "Q_%d.quest",     "quest%d",     "q_%d"};
        char name[64];
        std::snprintf(name, sizeof name, names[i % 8], i);
        // Spreads the sizes over 0 to 19999 in a repeatable way (i = 1 gives 7919, i = 3 gives
        // 3757), so that some files exceed the 8192-byte limit.
        const size_t size = static_cast<size_t>((i * 7919) % 20000);
        std::vector<uint8_t> bytes = quest_bytes("h", std::max<size_t>(size, 4));
        if (i % 3 == 0) bytes[8] = 0xFF;  // absurd title length
        write_file(q / ("p" + std::to_string(i % 5)) / name, bytes);
    }
    // The FIFOs stand where the scan expects a quest, a save file, a description and a pack.json;
    // a blocking open of one of them would never return.
    ASSERT_EQ(mkfifo((q / "q_1000.quest").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((q / "p0/quest1").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((q / "p1/q_1001.txt").c_str(), 0600), 0);
    write_file(q / "p1/q_1001.quest", quest_bytes("with a fifo description"));
    ASSERT_EQ(mkfifo((q / "p2/pack.json").c_str(), 0600), 0);
    for (const char* name : {"q_1002.quest", "quest2"}) {
        const std::filesystem::path sparse = q / "p3" / name;
        write_file(sparse, {});
        // truncate extends the file to 4 GiB without writing data, so it takes almost no disk
        // space, but reading it whole would break the memory bound. The LL suffix keeps the shift
        // from overflowing int.
        ASSERT_EQ(truncate(sparse.c_str(), 4LL << 30), 0);
    }
    std::filesystem::create_symlink("loop", q / "p4/loop");
    std::filesystem::create_symlink("q_1003.quest", q / "p4/q_1003.quest");  // links to itself
    // Both folder links lead back to the quests folder, so a scan that followed them would descend
    // through p4 again and again.
    std::filesystem::create_directory_symlink("..", q / "p4/up");
    std::filesystem::create_directory_symlink(q, q / "p4/again");

    // Read after the fixture is built, so that its own buffers are not counted as growth caused by
    // the scan.
    const long before = max_rss_kib();
    const QuestLibrary lib = scan_quest_library(q);
    EXPECT_LT(max_rss_kib() - before, 64 * 1024);
    // Just p0 to p4: the links must add no packs of their own.
    EXPECT_EQ(lib.packs.size(), 5u);
    for (const QuestEntry& e : lib.quests) {
        EXPECT_GE(e.data.size(), 4u);
        EXPECT_LE(e.data.size(), 8192u);
        EXPECT_NE(e.label, "q_1002.quest");
    }
    // An unreadable description must not cost the quest itself.
    EXPECT_NE(by_label(lib, "q_1001.quest"), nullptr);
}

}  // namespace
