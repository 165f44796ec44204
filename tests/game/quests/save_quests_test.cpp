// Quest slots in the save: which slot an install takes, what listing shows, what a
// removal clears, the change records, the messages, and that every byte outside the
// written slot stays as it was.
#include "game/quests/save_quests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/game/quests/quest_fixtures.h"
#include "platform/rewrite_temporary.h"

namespace {

using namespace tnrx::game;
using namespace quest_fixtures;

// Builds quest save files in a temporary folder, runs install, removal and listing on them, and
// compares the files and the change records with what stood there before. The helpers make quests,
// fill a whole file with used slots, and check that two copies of a file agree outside one slot.
// Event quests go into quest1 to quest3 and challenge quests into quest4, which decides both where
// an install looks for room and which message it gives. A failed install must give the exact
// message and leave the caller's change record as it was.
QuestEntry quest(uint32_t id, size_t size = 64) {
    const std::string label = "q_" + std::to_string(id) + ".quest";
    return QuestEntry(id, label, quest_bytes("Quest " + std::to_string(id), size), label);
}

// Every slot of a file used by a quest of its own.
SaveFile full_file(uint32_t first_id) {
    SaveFile f;
    for (size_t i = 0; i < kSlotsPerFile; ++i) {
        // The ids run on from first_id: with 20 slots, 200 gives q_200.quest to q_219.quest. Files
        // filled from ranges that do not overlap therefore share no label.
        const uint32_t id = first_id + static_cast<uint32_t>(i);
        f.slot(i, quest_bytes("full"), "q_" + std::to_string(id) + ".quest");
    }
    return f;
}

// Bytes of a and b differ only inside [offset, offset + kSlotBytes).
void expect_same_outside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint64_t offset) {
    // A fatal assertion returns from this helper only, and the calling test goes on. The sizes are
    // compared first because the loop indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (i < offset || i >= offset + kSlotBytes) {
            ASSERT_EQ(a[i], b[i]) << "byte " << i;
        }
}

// GoogleTest builds a new fixture object for each test, so the tests do not see each other's save
// files.
class SaveQuests : public ::testing::Test {
protected:
    std::filesystem::path file(const char* name) const { return dir.path() / name; }
    TempFolder dir;
};

TEST_F(SaveQuests, InstallTakesTheFirstFreeSlotAndKeepsEverythingElse) {
    SaveFile q1;
    q1.slot(0, quest_bytes("taken"), "q_100.quest");
    q1.slot(1, quest_bytes("no name"), "");                    // free: no name
    q1.slot(2, std::vector<uint8_t>(30, 'z'), "q_101.quest");  // free: no magic
    q1.write(file("quest1"));
    // Read before the install, since this copy is the reference for both the untouched bytes and
    // the record's old_bytes.
    const std::vector<uint8_t> before = read_all(file("quest1"));

    SlotChange change;
    std::string error;
    // 8192 bytes is the largest size accepted; the Messages test has 8193 refused.
    ASSERT_TRUE(install_quest(dir.path(), quest(5, 8192), &error, &change)) << error;
    const std::vector<uint8_t> after = read_all(file("quest1"));
    // Slot 0 has both a name and a quest's magic, so slot 1 is the first one that counts as free,
    // although it still holds quest data.
    const uint64_t offset = slot_offset(1);
    expect_same_outside(before, after, offset);
    EXPECT_EQ(change.file, "quest1");
    EXPECT_EQ(change.offset, offset);
    EXPECT_EQ(change.old_bytes,
              std::vector<uint8_t>(before.begin() + offset, before.begin() + offset + kSlotBytes));
    EXPECT_EQ(change.new_bytes,
              std::vector<uint8_t>(after.begin() + offset, after.begin() + offset + kSlotBytes));
    EXPECT_EQ(slot_name(after.data() + offset), "q_5.quest");

    // A label longer than 15 bytes keeps a NUL at the end of the name.
    QuestEntry long_label = quest(6);
    // This label has 16 characters, one more than the name can keep, so the final X is dropped and
    // q_1234567.quest remains.
    long_label.label = "q_1234567.questX";
    ASSERT_TRUE(install_quest(dir.path(), long_label, &error, &change));
    // The name follows the slot's data, so this is the last of its 16 bytes.
    EXPECT_EQ(change.new_bytes[kSlotDataBytes + 15], 0);
    EXPECT_EQ(slot_name(change.new_bytes.data()), "q_1234567.quest");
}

TEST_F(SaveQuests, AnInstalledLabelIsOverwrittenWhereItIs) {
    SaveFile().write(file("quest1"));
    SaveFile().write(file("quest2"));
    // The two empty files before this one offer free slots, so an install that took the first free
    // slot before looking for the label would land in quest1.
    SaveFile().slot(7, quest_bytes("old"), "q_42.quest").write(file("quest3"));
    SlotChange change;
    ASSERT_TRUE(install_quest(dir.path(), quest(42), nullptr, &change));
    EXPECT_EQ(change.file, "quest3");
    EXPECT_EQ(change.offset, slot_offset(7));
    // A second entry here would mean that the old copy was left behind beside the new one.
    EXPECT_EQ(list_save_quests(dir.path()).size(), 1u);
}

TEST_F(SaveQuests, AShortFirstFileIsListedButNotWrittenInto) {
    // One byte short is enough to rule a file out for installs, even though slots between 0 and 18
    // are unused.
    SaveFile(kSaveFileBytes - 1)
        .slot(0, quest_bytes("a"), "q_1.quest")
        .slot(18, quest_bytes("b"), "q_2.quest")
        .write(file("quest1"));
    SaveFile().write(file("quest2"));
    SlotChange change;
    ASSERT_TRUE(install_quest(dir.path(), quest(3), nullptr, &change));
    EXPECT_EQ(change.file, "quest2");
    std::vector<uint32_t> ids;
    for (const QuestEntry& e : list_save_quests(dir.path())) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    std::string error;
    // Removal, unlike an install, does write into the short file. The whole slot becomes zeros,
    // name included.
    EXPECT_TRUE(remove_quest(dir.path(), "q_2.quest", &error, &change)) << error;
    EXPECT_EQ(change.file, "quest1");
    EXPECT_EQ(change.new_bytes, std::vector<uint8_t>(kSlotBytes, 0));
    // The rewrite must keep the odd length and not pad the file to its full size.
    EXPECT_EQ(read_all(file("quest1")).size(), kSaveFileBytes - 1);
}

TEST_F(SaveQuests, Messages) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> setup;
        QuestEntry quest;
        const char* message;
    };
    QuestEntry empty = quest(1);
    empty.data.clear();
    const Case cases[] = {
        {"quest of 8193 bytes", [](auto&) {}, quest(1, 8193), "not a quest file"},
        {"quest without data", [](auto&) {}, empty, "not a quest file"},
        {"no save", [](auto&) {}, quest(1), "no save yet: start the game and create a save first"},
        {"no quest1 though quest2 and quest3 exist, both full",
         [](const std::filesystem::path& d) {
             // Full files make sure that the missing quest1 decides the message: if the slots were
             // counted first, the answer would be that all are used.
             full_file(200).write(d / "quest2");
             full_file(300).write(d / "quest3");
         },
         quest(1), "no save yet: start the game and create a save first"},
        {"no quest4 for a challenge", [](const std::filesystem::path& d) { SaveFile().write(d / "quest1"); },
         quest(60001), "no save yet: start the game and create a save first"},
        {"every event slot used",
         [](const std::filesystem::path& d) {
             full_file(100).write(d / "quest1");
             full_file(200).write(d / "quest2");
             full_file(300).write(d / "quest3");
         },
         quest(1), "all 60 event quest slots are used"},
        {"quest1 is there but cannot be read as a file; quest2 and quest3 full",
         [](const std::filesystem::path& d) {
             // A folder by this name counts as an existing quest1 that offers no slot, so the
             // message is about used slots and not about a missing save.
             std::filesystem::create_directory(d / "quest1");
             full_file(200).write(d / "quest2");
             full_file(300).write(d / "quest3");
         },
         quest(1), "all 60 event quest slots are used"},
        {"every challenge slot used, one of them by spaces",
         [](const std::filesystem::path& d) {
             // A name made of spaces still occupies its slot for an install, while the listing
             // leaves such a slot out.
             full_file(60100).slot(3, quest_bytes("x"), "      ").write(d / "quest4");
         },
         quest(60001), "all 20 challenge quest slots are used"},
    };
    for (const Case& c : cases) {
        TempFolder d;
        c.setup(d.path());
        std::string error;
        SlotChange change;
        // A marker value shows that a refused install does not even clear the record.
        change.file = "untouched";
        EXPECT_FALSE(install_quest(d.path(), c.quest, &error, &change)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(change.file, "untouched") << c.what;
    }
    std::string error;
    EXPECT_FALSE(remove_quest(dir.path(), "q_1.quest", &error, nullptr));
    EXPECT_EQ(error, "not installed");
}

TEST_F(SaveQuests, AFailedWriteLeavesTheFileAndFillsNoRecord) {
    SaveFile().slot(0, quest_bytes("a"), "q_1.quest").write(file("quest1"));
    const std::vector<uint8_t> before = read_all(file("quest1"));
    // The temporary file's place is taken by a folder, so the rewrite cannot start.
    std::filesystem::create_directory(tnrx::platform::rewrite_temporary(file("quest1")));
    std::string error;
    SlotChange change;
    // Slot 1 of quest1 is free, so the install gets as far as the write. Opening a folder for
    // writing fails with EISDIR, which is the reason expected in the message.
    EXPECT_FALSE(install_quest(dir.path(), quest(2), &error, &change));
    // The path and the reason of the call that failed.
    EXPECT_EQ(error, "can't write " + file("quest1").string() + ": " + std::strerror(EISDIR));
    EXPECT_FALSE(remove_quest(dir.path(), "q_1.quest", &error, &change));
    EXPECT_EQ(error, "can't write " + file("quest1").string() + ": " + std::strerror(EISDIR));
    // Both failed calls were given this same record, so one check covers them.
    EXPECT_TRUE(change.file.empty());
    EXPECT_EQ(read_all(file("quest1")), before);
}

// A save on a disk that refuses its rewrite: the install and the removal both name the
// file and the reason, and the save stays byte for byte. Where the folder cannot be made
// or is a file there is no save to write into, which is what is said.
TEST(SaveQuestWriteFaults, TheMessageNamesThePathAndReasonAndTheSaveStays) {
    if (!alone_in_process()) return;
    SaveFile save;
    save.slot(0, quest_bytes("a"), "q_1.quest");
    const std::string old(save.bytes.begin(), save.bytes.end());
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder tmp;
        WriteFaultFolder folder;
        // Skipping returns from the test, so the remaining faults are not tried either.
        if (!folder.prepare(fault.fault, tmp.path(), {{"quest1", old}}))
            GTEST_SKIP() << "no mount namespace here";
        // Only these two faults leave a quest1 that can be found and read. With the others the
        // install sees no save and the removal sees no such label, so neither gets to a write.
        const bool reaches_write =
            fault.fault == WriteFault::full_disk || fault.fault == WriteFault::read_only_folder;
        std::string error;
        SlotChange change;
        EXPECT_FALSE(install_quest(folder.parent(), quest(2), &error, &change));
        EXPECT_EQ(error, reaches_write ? "can't write " + folder.reason("quest1", false)
                                       : "no save yet: start the game and create a save first");
        EXPECT_FALSE(remove_quest(folder.parent(), "q_1.quest", &error, &change));
        EXPECT_EQ(error, reaches_write ? "can't write " + folder.reason("quest1", false) : "not installed");
        EXPECT_TRUE(change.file.empty());
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

TEST_F(SaveQuests, ListingAndRemoval) {
    // The third argument fills the rest of the 64 bytes with zeros, which cannot be told apart
    // from the slot's own padding.
    std::vector<uint8_t> zero_tail = quest_bytes("zeros", 64, 0);
    SaveFile()
        .slot(0, quest_bytes("b"), "q_9.quest")
        .slot(1, zero_tail, "q_3.quest")
        .slot(2, quest_bytes("s"), "   ")
        .slot(3, quest_bytes("dup"), "q_77.quest")
        .write(file("quest1"));
    // The same label now stands in two files, to show how listing and removal treat duplicates.
    SaveFile().slot(0, quest_bytes("dup2"), "q_77.quest").write(file("quest2"));
    SaveFile().slot(5, quest_bytes("c"), "q_60005.quest").write(file("quest4"));
    const std::vector<QuestEntry> listed = list_save_quests(dir.path());
    // Six slots were filled. The one named with spaces is left out, and both copies of q_77.quest
    // are listed.
    ASSERT_EQ(listed.size(), 5u);
    // The order is by id and not by slot: q_3.quest is in slot 1, behind q_9.quest in slot 0.
    EXPECT_EQ(listed[0].id, 3u);
    EXPECT_EQ(listed[0].data.size(), 17u);  // the quest's own zero bytes are gone too
    EXPECT_EQ(listed[0].title, "zeros");
    EXPECT_EQ(listed[0].file, file("quest1"));
    EXPECT_EQ(listed[0].description, "Event quest 3 (q_3.quest), in your save but not in the quest folder.");
    EXPECT_EQ(listed[4].description,
              "Challenge quest 60005 (q_60005.quest), in your save but not in the quest folder.");

    const std::vector<uint8_t> q2 = read_all(file("quest2"));
    SlotChange change;
    // One call removes one copy, the first in file order, so quest2 must stay as it is and the
    // list shrinks from five to four.
    ASSERT_TRUE(remove_quest(dir.path(), "q_77.quest", nullptr, &change));
    EXPECT_EQ(change.file, "quest1");
    EXPECT_EQ(change.offset, slot_offset(3));
    EXPECT_EQ(read_all(file("quest2")), q2);
    EXPECT_EQ(list_save_quests(dir.path()).size(), 4u);
}

}  // namespace
