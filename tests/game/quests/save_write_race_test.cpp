// The game writing its save file back while the launcher rewrites a quest slot of the same
// file: the launcher never renames a copy it read before the game's write over that write,
// and the game's write-back of the copy it holds open keeps the launcher's slots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "game/quests/save_quests.h"
#include "os/fs/save_file.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/game/quests/quest_fixtures.h"

namespace {

using namespace tnrx::game;

TEST(SaveWriteRace, EveryWriteBackOfTheGameSurvivesTheLaunchersSlotWrites) {
    TempFolder dir;
    const std::filesystem::path file = dir.path() / "quest1";
    quest_fixtures::SaveFile().write(file);

    std::atomic<bool> stop{false};
    std::thread launcher([&] {
        for (uint32_t n = 0; !stop.load(); ++n) {
            const std::string label = "q_" + std::to_string(n % 4 + 1) + ".quest";
            SlotChange change;
            install_quest(dir.path(),
                          QuestEntry(n % 4 + 1, label, quest_fixtures::quest_bytes("race"), label), nullptr,
                          &change);
        }
    });
    // The game's side: a counter in the file's header, read back before each write.
    int lost = 0;
    for (uint32_t i = 1; i <= 200; ++i) {
        auto save = tnrx::os::SaveFile::open(file, tnrx::os::SaveFile::Mode::kUpdate);
        ASSERT_TRUE(save);
        uint32_t counter = 0;
        ASSERT_EQ(save->read(&counter, sizeof counter), sizeof counter);
        if (i > 1 && counter != i - 1) ++lost;
        save->seek(0);
        ASSERT_TRUE(save->write(&i, sizeof i));
        ASSERT_TRUE(save->flush());
    }
    stop = true;
    launcher.join();
    EXPECT_EQ(lost, 0) << "write-backs of the game replaced by older copies";
}

// The game keeps its save open (reopening it now and then) and writes a counter into the
// header of its copy, while the launcher installs and removes quests: at the end the file
// holds the game's last counter and exactly the quests of the launcher's last changes.
TEST(SaveWriteRace, TheGamesOpenCopyKeepsTheLaunchersSlotChanges) {
    TempFolder dir;
    const std::filesystem::path file = dir.path() / "quest1";
    quest_fixtures::SaveFile().write(file);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::set<std::string> installed;  // the launcher's own view, read after the join
    std::thread launcher([&] {
        for (uint32_t n = 0; n < 400 || !stop.load(); ++n) {
            const uint32_t id = n % 8 + 1;
            const std::string label = "q_" + std::to_string(id) + ".quest";
            SlotChange change;
            const bool ok =
                installed.count(label)
                    ? remove_quest(dir.path(), label, nullptr, &change)
                    : install_quest(dir.path(),
                                    QuestEntry(id, label, quest_fixtures::quest_bytes(label), label), nullptr,
                                    &change);
            if (!ok) ++failures;
            else if (!installed.erase(label)) installed.insert(label);
        }
    });
    uint32_t last = 0;
    std::unique_ptr<tnrx::os::SaveFile> save;
    for (uint32_t i = 1; i <= 300; ++i) {
        if (i % 25 == 1) {
            save.reset();
            save = tnrx::os::SaveFile::open(file, tnrx::os::SaveFile::Mode::kUpdate);
        }
        if (save) save->seek(0);
        // No early return: the launcher's thread must be joined.
        if (!save || !save->write(&i, sizeof i) || !save->flush()) {
            ADD_FAILURE() << "the game's write " << i << " failed";
            break;
        }
        last = i;
    }
    save.reset();
    stop = true;
    launcher.join();
    EXPECT_EQ(failures.load(), 0);

    const std::vector<uint8_t> bytes = quest_fixtures::read_all(file);
    ASSERT_EQ(bytes.size(), kSaveFileBytes);
    uint32_t counter = 0;
    std::memcpy(&counter, bytes.data(), sizeof counter);
    EXPECT_EQ(counter, last) << "a write-back of the game was lost";
    std::set<std::string> listed;
    for (const QuestEntry& q : list_save_quests(dir.path())) listed.insert(q.label);
    EXPECT_EQ(listed, installed) << "a slot change of the launcher was lost";
}

}  // namespace
