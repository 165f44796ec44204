// Guest paths that try to leave the save folder: every call answers its status and
// nothing outside the data folder's save/ is created or changed.
#include <gtest/gtest.h>

#include <map>

#include "tests/os/fs/fs_world.h"

namespace {

using namespace tnrx::test;
namespace stdfs = std::filesystem;

// Every path below root that is not inside root/data/save, with its kind and contents.
std::map<std::string, std::string> outside_save(const stdfs::path& root) {
    std::map<std::string, std::string> out;
    const stdfs::path save = root / "data/save";
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator();
         ++it) {
        const stdfs::path& p = it->path();
        if (p == save) {
            // This only stops the next increment from entering save, and continue still runs that
            // increment. The entry itself is left out too.
            it.disable_recursion_pending();
            continue;
        }
        // The "file:" prefix keeps a file that contains the text "dir" apart from a folder, so a
        // change of kind shows as well as a change of contents.
        std::string what = "dir";
        if (it->is_regular_file()) {
            std::ifstream in(p, std::ios::binary);
            what = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        out[stdfs::relative(p, root).string()] = what;
    }
    return out;
}

// The kSave calls take a slot and a path relative to its folder. The others take a full guest path
// and ignore the slot.
enum class Call { kOpenWrite, kOpenRead, kMakeDir, kRemove, kSaveOpenWrite, kSaveMakeDir, kSaveRemove };

// Makes one call and returns its status. An open that succeeds is also written to and closed, so
// that a path which got out of the save folder would leave a changed file for outside_save to
// find.
int32_t run(Call call, uint32_t slot, const std::string& path) {
    int32_t status = 0, handle = 0;
    switch (call) {
        case Call::kOpenWrite:
        case Call::kOpenRead: status = open_file(path, call == Call::kOpenWrite ? "w" : "r", &handle); break;
        case Call::kMakeDir: return path_call("FSMakeDir", path);
        case Call::kRemove: return path_call("FSRemove", path);
        case Call::kSaveOpenWrite:
        case Call::kSaveMakeDir:
        case Call::kSaveRemove: {
            put_cstring(kPathArg, path);
            put_cstring(kModeArg, "w");
            // Cleared so that a handle left by an earlier row is not taken for this call's. The
            // make and remove calls pass no handle address, so it stays 0 for them.
            put_be32(kHandleOut, 0);
            const char* name = call == Call::kSaveOpenWrite ? "nn_save.SAVEOpenFile"
                               : call == Call::kSaveMakeDir ? "nn_save.SAVEMakeDir"
                                                            : "nn_save.SAVERemove";
            // Only the open takes a mode and a handle address between the path and the last word.
            status = call == Call::kSaveOpenWrite
                         ? fs_call(name, {1, 2, slot, kPathArg, kModeArg, kHandleOut, 0})
                         : fs_call(name, {1, 2, slot, kPathArg, 0});
            handle = int32_t(get_be32(kHandleOut));
            break;
        }
    }
    // Status 0 alone is not enough, since a make or remove can succeed without giving a handle.
    if (status == 0 && handle != 0) {
        write_file(handle, "written");
        fs_call("FSCloseFile", {1, 2, uint32_t(handle)});
    }
    return status;
}

TEST(FsTraversal, NothingOutsideTheSaveFolderIsTouched) {
    FsWorld w;
    // These files lie where an unchecked path would land on the host: from data/save, "../x" is
    // data/x and "../../x" is the x in the temporary folder itself.
    w.tmp.write("data/config.ini", "keep");
    w.tmp.write("data/x", "keep");
    w.tmp.write("x", "keep");
    w.tmp.write("data/save/80000001/game.sav", "old");
    // Taken after the files above are written and before the first call. It also covers the title
    // folders that FsWorld made under dump.
    const auto before = outside_save(w.tmp.path());

    struct Row {
        Call call;
        uint32_t slot;
        std::string path;
        int32_t status;
    };
    // A refused write open or make answers -9, a refused read open or remove -6. A path is judged
    // by where it ends: "/vol/content/../save/inside" passes, and slot 1 may reach "../common/z".
    // Backslashes separate names too: in "/vol/save/a\..\..\..\x" the three steps up cancel a,
    // save and vol, which leaves "/x". The save folder itself can't be removed, whether named as
    // "/vol/save" or as ".." from slot 1.
    const Row rows[] = {
        {Call::kOpenWrite, 0, "/vol/save/../../x", -9},
        {Call::kOpenWrite, 0, "/vol/save/../x", -9},
        {Call::kOpenWrite, 0, "\\vol\\save\\..\\..\\x", -9},
        {Call::kOpenWrite, 0, "/vol/save/a\\..\\..\\..\\x", -9},
        {Call::kOpenWrite, 0, "/vol/save/../../../../../x", -9},  // above the root
        {Call::kOpenWrite, 0, "/vol/save/80000001/../../content/a.txt", -9},
        {Call::kOpenWrite, 0, "/vol/content/../save/inside", 0},
        {Call::kOpenWrite, 0, "//vol//save/./dot/./f", 0},
        {Call::kOpenWrite, 0, "/vol/save/.", -9},
        {Call::kOpenWrite, 0, "/vol/save//", -9},
        {Call::kOpenRead, 0, "/vol/save/../../data/config.ini", -6},
        {Call::kOpenRead, 0, "/vol/save/80000001/../80000001/game.sav", 0},
        {Call::kMakeDir, 0, "/vol/save/../../d", -9},
        {Call::kMakeDir, 0, "/vol/save/..", -9},
        {Call::kMakeDir, 0, "\\vol\\save\\..\\..\\..\\d", -9},
        {Call::kMakeDir, 0, "/vol/save/../content/d", -9},
        {Call::kRemove, 0, "/vol/save/../content/a.txt", -6},
        {Call::kRemove, 0, "/vol/save/../../data/config.ini", -6},
        {Call::kRemove, 0, "/vol/save/../../../x", -6},
        {Call::kRemove, 0, "/vol/save", -6},
        {Call::kRemove, 0, "/vol/save/./", -6},
        {Call::kSaveOpenWrite, 1, "../../../x", -9},
        {Call::kSaveOpenWrite, 1, "..\\..\\..\\x", -9},
        {Call::kSaveOpenWrite, 255, "../../../../../../../x", -9},
        {Call::kSaveOpenWrite, 1, "../../content/a.txt", -9},
        {Call::kSaveOpenWrite, 1, "../common/z", 0},
        {Call::kSaveOpenWrite, 1, "/./game.sav", 0},
        {Call::kSaveMakeDir, 1, "../../../d", -9},
        {Call::kSaveMakeDir, 255, "..\\..\\..\\..\\d", -9},
        {Call::kSaveRemove, 1, "../../../data/config.ini", -6},
        {Call::kSaveRemove, 1, "../../content/a.txt", -6},
        {Call::kSaveRemove, 1, "..", -6},
    };
    // All rows share one world, and a failed row does not stop the ones after it.
    for (const Row& row : rows) {
        EXPECT_EQ(run(row.call, row.slot, row.path), row.status)
            << int(row.call) << " slot " << row.slot << " " << row.path;
    }
    // Comparing whole maps catches entries that were added, removed or changed.
    EXPECT_EQ(outside_save(w.tmp.path()), before);
    // The calls that succeeded wrote below the save folder.
    EXPECT_EQ(w.tmp.read("data/save/inside"), "written");
    // From "//vol//save/./dot/./f": empty and "." parts drop out. The test never makes the dot
    // folder itself.
    EXPECT_EQ(w.tmp.read("data/save/dot/f"), "written");
    EXPECT_EQ(w.tmp.read("data/save/common/z"), "written");
    // The "old" contents were replaced through slot 1's "/./game.sav".
    EXPECT_EQ(w.tmp.read("data/save/80000001/game.sav"), "written");
}

}  // namespace
