// The game writing its save file back while the launcher rewrites a quest slot of the same
// file: the launcher never renames a copy it read before the game's write over that write.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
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
            install_quest(dir.path(), QuestEntry(n % 4 + 1, label, quest_fixtures::quest_bytes("race"), label),
                          nullptr, &change);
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

}  // namespace
