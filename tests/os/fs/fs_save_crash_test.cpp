// A process killed while it writes a save file leaves the previous file whole: in the
// middle of its writes, and at any moment of a loop of complete saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <thread>

#include "os/thread/guest_exit.h"
#include "tests/os/fs/fs_world.h"

namespace {

using namespace tnrx::test;

constexpr uint32_t kSaveSize = 256 * 1024;

// One complete save: open "w", write kSaveSize bytes of `fill` in 4 KiB pieces, close.
void write_save(char fill, uint32_t pieces = kSaveSize / 4096) {
    int32_t h = 0;
    if (open_file("/vol/save/80000001/game.sav", "w", &h) != 0) _exit(10);
    const std::string piece(4096, fill);
    for (uint32_t i = 0; i < pieces; ++i) {
        if (write_file(h, piece) != piece.size()) _exit(11);
    }
}

void close_save() {
    // The one open handle of the child is its newest.
    fs_call("FSCloseFile", {1, 2, uint32_t(get_be32(kHandleOut))});
}

// A file of kSaveSize equal bytes, or "" when it is not such a file.
std::string whole_fill(const std::string& bytes) {
    if (bytes.size() != kSaveSize) return "";
    if (bytes.find_first_not_of(bytes[0]) != std::string::npos) return "";
    return std::string(1, bytes[0]);
}

TEST(SaveCrash, KilledInTheMiddleOfItsWritesLeavesThePreviousSave) {
    FsWorld w;
    w.tmp.write("data/save/80000001/game.sav", std::string(kSaveSize, 'A'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write_save('B', 10);  // part of the new save written, then the process dies
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(w.tmp.read("data/save/80000001/game.sav"), std::string(kSaveSize, 'A'));
}

// Stopped after its writes and before any write-back, then killed: the disk keeps what it
// had, no save or the old one, while the game itself saw its new bytes (in the stat, the
// folder's listing and through a handle opened for reading).
TEST(SaveCrash, KilledBeforeTheFirstWriteBackLeavesTheDiskAsItWas) {
    for (const bool old_save : {false, true}) {
        SCOPED_TRACE(old_save ? "an old save" : "no save yet");
        FsWorld w;
        const std::string path = "data/save/80000001/game.sav";
        if (old_save) w.tmp.write(path, std::string(kSaveSize, 'A'));
        else w.tmp.make_dir("data/save/80000001");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            write_save('B', 2);
            if (path_call("FSGetStat", "/vol/save/80000001/game.sav", {kRecord}) != 0) _exit(20);
            if (get_be32(kRecord + 0x10) != 2 * 4096) _exit(21);
            int32_t h = 0;
            if (open_file("/vol/save/80000001/game.sav", "r", &h) != 0) _exit(22);
            if (read_file(h, 1, 3 * 4096) != 2 * 4096 ||
                guest_text(kBuffer, 2 * 4096) != std::string(2 * 4096, 'B'))
                _exit(23);
            put_be32(kHandleOut, 0);
            if (path_call("FSOpenDir", "/vol/save/80000001", {kHandleOut}) != 0) _exit(24);
            const uint32_t dir = get_be32(kHandleOut);
            const bool listed = fs_call("FSReadDir", {1, 2, dir, kRecord}) == 0 &&
                                guest_text(kRecord + 0x64, 9) == std::string("game.sav", 9) &&
                                get_be32(kRecord + 0x10) == 2 * 4096;
            if (!listed || fs_call("FSReadDir", {1, 2, dir, kRecord}) != -2) _exit(25);
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status))
            << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (old_save) EXPECT_EQ(w.tmp.read(path), std::string(kSaveSize, 'A'));
        else EXPECT_FALSE(std::filesystem::exists(w.tmp / path));
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(w.tmp / "data/save/80000001"))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, old_save ? std::vector<std::string>{"game.sav"} : std::vector<std::string>{});
    }
}

TEST(SaveCrash, KilledAtAnyMomentOfRepeatedSavesLeavesOneWholeSave) {
    FsWorld w;
    w.tmp.write("data/save/80000001/game.sav", std::string(kSaveSize, 'a'));
    bool saved = false;  // some save of a child was completed
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (char fill = 'b';; fill = fill == 'z' ? 'b' : char(fill + 1)) {
                write_save(fill);
                close_save();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 17 * round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
        const std::string fill = whole_fill(w.tmp.read("data/save/80000001/game.sav"));
        EXPECT_NE(fill, "") << "round " << round;
        saved = saved || (fill != "" && fill != "a");
    }
    EXPECT_TRUE(saved);
}

}  // namespace

// The run's immediate ends (an exit limit, a closed window, a guest's exit) skip destructors;
// a save still open then is written back before the process ends.
TEST(SaveCrash, AnImmediateEndWritesBackSavesStillOpen) {
    FsWorld w;
    w.tmp.write("data/save/80000001/game.sav", std::string(kSaveSize, 'A'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write_save('C');  // complete, but never flushed or closed
        tnrx::os::end_process(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(w.tmp.read("data/save/80000001/game.sav"), std::string(kSaveSize, 'C'));
}
