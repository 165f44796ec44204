// A game save on a disk that refuses it: a full disk, a read-only save folder, a save
// folder that cannot be made, one that is a plain file. The guest gets the status it
// always got; the player is told once, on stderr and through the listener (the launcher's
// toast), with the path and the reason of the call that failed; the folder stays as it was.
// A folder the game's own path makes impossible is told as a folder, not as a save.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fs/title_fs.h"
#include "os/fs/save_file.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/write_faults.h"
#include "tests/os/fs/fs_world.h"
#include "tests/fixtures/text_count.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;

// A title file system whose save folder (/vol/save) is `save` on the host.
struct SaveWorld {
    TempFolder dump;
    std::vector<std::string> told;
    std::unique_ptr<FsWorld> world;

    explicit SaveWorld(const std::filesystem::path& save) {
        dump.write("base/code/app.xml", "<app/>");
        dump.write("base/content/a.txt", "a");
        dump.make_dir("update/content");
        world = std::make_unique<FsWorld>(
            fs::make_title_fs(fs::make_host_tree(dump / "base"), fs::make_host_tree(dump / "update"), save));
        os::set_save_write_failure_listener([this](const std::string& line) { told.push_back(line); });
    }
    ~SaveWorld() { os::set_save_write_failure_listener({}); }
};

// The game writes its save (opened with "w", written, closed) twice over.
TEST(SaveWriteFaults, TheGuestKeepsItsStatusAndThePlayerIsToldOnce) {
    if (!alone_in_process()) return;
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder tmp;
        WriteFaultFolder folder;
        if (!folder.prepare(fault.fault, tmp.path(), {{"quest1", "the old save"}}))
            GTEST_SKIP() << "no mount namespace here";
        SaveWorld save(folder.parent());
        testing::internal::CaptureStderr();
        std::vector<int32_t> opened;
        for (int attempt = 0; attempt < 2; ++attempt) {
            int32_t handle = 0;
            opened.push_back(open_file("/vol/save/quest1", "w", &handle));
            if (opened.back() != 0) continue;
            EXPECT_EQ(write_file(handle, "a new save that does not fit"), 28u);
            fs_call("FSCloseFile", {1, 2, uint32_t(handle)});
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // A full disk takes the open (the bytes reach the disk at the close); the others
        // refuse it as before, with -9.
        const int32_t status = fault.fault == WriteFault::full_disk ? 0 : -9;
        EXPECT_EQ(opened, (std::vector<int32_t>{status, status}));
        // A save folder that cannot be made is told as that folder.
        const bool folder_fails =
            fault.fault == WriteFault::unmakeable_parent || fault.fault == WriteFault::parent_is_file;
        const std::string line = (folder_fails ? "save: can't make folder " : "save: can't write back ") +
                                 folder.reason("quest1", true);
        EXPECT_EQ(err, line + "\n");
        EXPECT_EQ(save.told, std::vector<std::string>{line});
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

// The save's folders, made by SAVEInitSaveDir and FSMakeDir: one that cannot be made is
// named with the reason of the mkdir that failed, while the guest's answers stay.
TEST(SaveWriteFaults, ASaveFolderThatCannotBeMadeIsNamed) {
    if (!alone_in_process()) return;
    for (const WriteFaultCase& fault : kWriteFaults) {
        // A folder takes no room on a full disk.
        if (fault.fault == WriteFault::full_disk) continue;
        SCOPED_TRACE(fault.name);
        TempFolder tmp;
        WriteFaultFolder folder;
        if (!folder.prepare(fault.fault, tmp.path())) GTEST_SKIP() << "no mount namespace here";
        SaveWorld save(folder.parent());
        testing::internal::CaptureStderr();
        GuestContext ctx{};
        ctx.r[3] = 1;
        call_hle("nn_save.SAVEInitSaveDir", ctx);
        EXPECT_EQ(ctx.r[3], 0u);
        EXPECT_EQ(path_call("FSMakeDir", "/vol/save/common/sub"), -9);
        const std::string err = testing::internal::GetCapturedStderr();
        // The topmost folder that could not be made: below a read-only folder, the slot's.
        const std::filesystem::path slot = folder.parent() / "80000001", common = folder.parent() / "common";
        // Below a missing folder that cannot be made, or below a plain file, both name that
        // folder or file: told once.
        const std::vector<std::string> lines =
            fault.fault == WriteFault::read_only_folder
                ? std::vector<std::string>{slot.string() + ": " + std::strerror(EROFS),
                                           common.string() + ": " + std::strerror(EROFS)}
                : std::vector<std::string>{folder.reason("", true)};
        std::string expected;
        for (const std::string& l : lines) expected += "save: can't make folder " + l + "\n";
        EXPECT_EQ(err, expected);
        EXPECT_EQ(count_of(err, "No such file"), 0u);
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

// Folders the game asks for that no disk could make: one below a save file, and one whose
// name is longer than a file system takes. Each is told once as the folder it is, with the
// status the guest always got.
TEST(SaveWriteFaults, AFolderTheGamesPathMakesImpossibleIsToldAsAFolder) {
    const std::string long_name(256, 'n');
    const struct {
        const char* what;
        std::function<int32_t()> call;
        int32_t status;
        std::string folder;  // below the save folder
        int error;
    } cases[] = {
        {"FSMakeDir below a file", [] { return path_call("FSMakeDir", "/vol/save/quest1/sub"); }, -9,
         "quest1", ENOTDIR},
        {"FSOpenFile below a file", [] { return open_file("/vol/save/quest1/sub/x", "w"); }, -9, "quest1",
         ENOTDIR},
        {"FSMakeDir with a name past 255 bytes",
         [&] { return path_call("FSMakeDir", "/vol/save/" + long_name); }, -9, long_name, ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder save;
        save.write("quest1", "the save");
        SaveWorld world(save.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(c.call(), c.status);
        const std::string line =
            "save: can't make folder " + (save / c.folder).string() + ": " + std::strerror(c.error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
        EXPECT_EQ(world.told, std::vector<std::string>{line});
    }
}

}  // namespace
