/*
 * Checks how AppPaths chooses the data folder and the development root from the executable's path,
 * the data folder argument, the working folder and the environment. An argument beats
 * portable.txt, which beats a development root; a user data home comes from XDG_DATA_HOME or HOME,
 * and a folder beside the executable is the last resort. The constructor also makes the folder on
 * disk and keeps a failure in data_dir_error, from which the refusal line is built. The later
 * tests derive file paths and the development game from the finished object.
 */
#include "boot/app_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

namespace fs = std::filesystem;
using tnrx::boot::AppPaths;
using tnrx::boot::data_folder_read_only_line;
using tnrx::boot::data_folder_refusal;
using tnrx::boot::find_dev_game;

namespace {

// Every test starts in its temp folder, with no user data home unless it sets one.
class AppPathsTest : public ::testing::Test {
protected:
    // AppPaths creates folders and may rename an old one, so with the real HOME in place a test
    // could change the user's own data. The working folder matters too: relative arguments are
    // resolved against it and the search for a development root also starts there.
    void SetUp() override {
        fs::current_path(tmp.path());
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
    }
    // A folder counts as a root only with both config/target.txt and runtime; a test that wants a
    // false root writes just the first.
    void make_dev_root(const fs::path& relative) const {
        tmp.write(relative / "config" / "target.txt");
        tmp.make_dir(relative / "runtime");
    }
    TempFolder tmp;
};

TEST_F(AppPathsTest, DataDirArgumentIsMadeAbsoluteAndBeatsPortable) {
    make_dev_root("root");
    tmp.write("root/bin/portable.txt");
    // The working folder is root while the executable is in root/bin, so root/mydata shows that a
    // relative argument is resolved against the working folder, not the executable's.
    fs::current_path(tmp / "root");
    AppPaths paths(tmp / "root/bin/vanteo", "mydata");
    EXPECT_EQ(paths.app_dir, tmp / "root/bin");
    EXPECT_EQ(paths.data_dir, tmp / "root/mydata");
    EXPECT_EQ(paths.dev_root, tmp / "root");
    EXPECT_TRUE(fs::is_directory(paths.data_dir));
}

TEST_F(AppPathsTest, PortableFileOrFolderSelectsDataBesideTheExecutable) {
    for (const char* kind : {"file", "folder"}) {
        // A fresh folder for each kind keeps the data folder made in the first pass from
        // satisfying the check in the second.
        TempFolder t;
        t.write("root/config/target.txt");
        t.make_dir("root/runtime");
        if (std::string(kind) == "file") t.write("root/bin/portable.txt");
        else t.make_dir("root/bin/portable.txt");
        AppPaths paths(t / "root/bin/vanteo", "");
        EXPECT_EQ(paths.data_dir, t / "root/bin/data") << kind;
        // The root is still found and recorded; portable.txt only stops it from becoming the data
        // folder.
        EXPECT_EQ(paths.dev_root, t / "root") << kind;
        EXPECT_TRUE(fs::is_directory(paths.data_dir)) << kind;
    }
}

TEST_F(AppPathsTest, WorkingFolderBelowDevRootMakesTheRootTheDataFolder) {
    make_dev_root("root");
    tmp.make_dir("root/sub/deeper");
    fs::current_path(tmp / "root/sub/deeper");
    // Nothing above elsewhere is a root, so the search falls back to the working folder and climbs
    // from root/sub/deeper past sub to root.
    AppPaths paths(tmp / "elsewhere/vanteo", "");
    EXPECT_EQ(paths.dev_root, tmp / "root");
    EXPECT_EQ(paths.data_dir, tmp / "root");
}

TEST_F(AppPathsTest, ExecutablesRootWinsOverTheWorkingFoldersRoot) {
    make_dev_root("a");
    make_dev_root("b");
    tmp.make_dir("a/work");
    // Both searches would succeed here, a from the working folder and b from the executable, so
    // the result shows which one goes first.
    fs::current_path(tmp / "a/work");
    AppPaths paths(tmp / "b/build/vanteo", "");
    EXPECT_EQ(paths.dev_root, tmp / "b");
}

TEST_F(AppPathsTest, TargetWithoutRuntimeIsNoRootAndTheWalkGoesUp) {
    make_dev_root("root");
    // inner has the target file but no runtime folder. The walk from root/inner/bin must pass it
    // and go on to root rather than stop at the first config/target.txt.
    tmp.write("root/inner/config/target.txt");
    AppPaths paths(tmp / "root/inner/bin/vanteo", "");
    EXPECT_EQ(paths.dev_root, tmp / "root");
}

TEST_F(AppPathsTest, UserDataHomeFromXdgWithOldFolderMoved) {
    // The old folder is moved with its contents, so settings survive the change of name:
    // config.ini must turn up under Vanteo and the old folder must be gone.
    tmp.write("share/TNRX-PC/config.ini", "bloom=0\n");
    setenv("XDG_DATA_HOME", (tmp / "share").c_str(), 1);
    AppPaths paths(tmp / "bin/vanteo", "");
    EXPECT_EQ(paths.data_dir, tmp / "share/Vanteo");
    EXPECT_FALSE(fs::exists(tmp / "share/TNRX-PC"));
    EXPECT_EQ(tmp.read("share/Vanteo/config.ini"), "bloom=0\n");
}

TEST_F(AppPathsTest, OldFolderIsLeftAloneWhenTheNewOneExists) {
    tmp.write("share/TNRX-PC/old.txt");
    // With both folders present nothing is moved or merged, since a move could mix old files into
    // the ones now in use.
    tmp.write("share/Vanteo/new.txt");
    setenv("XDG_DATA_HOME", (tmp / "share").c_str(), 1);
    AppPaths paths(tmp / "bin/vanteo", "");
    EXPECT_EQ(paths.data_dir, tmp / "share/Vanteo");
    EXPECT_TRUE(fs::exists(tmp / "share/TNRX-PC/old.txt"));
    EXPECT_FALSE(fs::exists(tmp / "share/Vanteo/old.txt"));
}

TEST_F(AppPathsTest, HomeLocalShareWhenXdgIsUnsetOrEmpty) {
    // An empty value must count as unset: joined with the folder name it would give a relative
    // path below the working folder.
    setenv("XDG_DATA_HOME", "", 1);
    setenv("HOME", (tmp / "home").c_str(), 1);
    AppPaths paths(tmp / "bin/vanteo", "");
    EXPECT_EQ(paths.data_dir, tmp / "home/.local/share/Vanteo");
    EXPECT_TRUE(fs::is_directory(paths.data_dir));
}

// A relative XDG_DATA_HOME would name another folder below each folder the program is
// started from: the XDG rule ignores it.
TEST_F(AppPathsTest, RelativeXdgIsIgnoredForHomeLocalShare) {
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    setenv("HOME", (tmp / "home").c_str(), 1);
    AppPaths paths(tmp / "bin/vanteo", "");
    EXPECT_EQ(paths.data_dir, tmp / "home/.local/share/Vanteo");
    EXPECT_FALSE(fs::exists(tmp / "relative"));
}

// A data folder that is a plain file, or lies below one, or a link to a folder that is not
// there, is kept as the reason with the path of the call that failed (the link's target);
// a usable folder, also through a link, has neither reason nor read-only note.
TEST_F(AppPathsTest, ADataFolderThatCannotBeMadeKeepsTheRealReason) {
    tmp.write("afile", "not a folder");
    fs::create_directory(tmp / "real");
    // The target is relative, so it resolves beside the link, and the reason must name
    // tmp/nowhere.
    fs::create_symlink("nowhere", tmp / "dangling");
    fs::create_symlink(tmp / "missing/sub", tmp / "into_missing");
    // This link points at itself. Following it ends in ELOOP with no final target to name, so the
    // reason keeps the link's own path.
    fs::create_symlink("loop", tmp / "loop");
    fs::create_symlink("real", tmp / "to_real");
    // When the failing path is the data folder itself, the line gives only the reason. When it
    // differs, that path goes in between: afile/sub/D fails at afile, so the line reads "cannot be
    // used: ", then the path of afile, then "Not a directory".
    const struct {
        const char* arg;
        const char* failed;  // the path the reason names
        int error;
        std::string line;
    } cases[] = {
        {"afile", "afile", ENOTDIR,
         "data folder " + (tmp / "afile").string() + " cannot be used: Not a directory"},
        {"afile/sub/D", "afile", ENOTDIR,
         "data folder " + (tmp / "afile/sub/D").string() + " cannot be used: " + (tmp / "afile").string() +
             ": Not a directory"},
        {"dangling", "nowhere", ENOENT,
         "data folder " + (tmp / "dangling").string() + " cannot be used: " + (tmp / "nowhere").string() +
             ": No such file or directory"},
        {"into_missing", "missing/sub", ENOENT,
         "data folder " + (tmp / "into_missing").string() +
             " cannot be used: " + (tmp / "missing/sub").string() + ": No such file or directory"},
        {"loop", "loop", ELOOP,
         "data folder " + (tmp / "loop").string() + " cannot be used: " + std::strerror(ELOOP)},
    };
    for (const auto& c : cases) {
        AppPaths paths(tmp / "bin/vanteo", c.arg);
        EXPECT_EQ(paths.data_dir_error.path, tmp / c.failed) << c.arg;
        EXPECT_EQ(paths.data_dir_error.error, c.error) << c.arg;
        EXPECT_EQ(data_folder_refusal(paths), c.line) << c.arg;
        EXPECT_EQ(data_folder_read_only_line(paths), "") << c.arg;
    }
    // Nothing was made where a link pointed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "nowhere")));
    // Looking at missing is enough, because making missing/sub would have made it as well.
    // symlink_status does not follow links, so even a dangling link left under that name would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "missing")));
    // fresh/D needs two folders made, while to_real must be followed to a folder that is already
    // there.
    for (const char* arg : {"fresh/D", "to_real"}) {
        AppPaths usable(tmp / "bin/vanteo", arg);
        EXPECT_FALSE(usable.data_dir_error) << arg;
        EXPECT_EQ(usable.data_dir_read_only, 0) << arg;
        EXPECT_EQ(data_folder_refusal(usable), "") << arg;
        EXPECT_EQ(data_folder_read_only_line(usable), "") << arg;
    }
    // The folder's name is the user's text: a line break in it cannot split the line.
    AppPaths odd(tmp / "bin/vanteo", "afile/a\nb");
    // The line break, byte 0x0a, comes out as the four characters \x0a; the b after them is the
    // next letter of the name.
    EXPECT_NE(data_folder_refusal(odd).find("afile/a\\x0ab cannot be used"), std::string::npos)
        << data_folder_refusal(odd);
}

// Under a read-only mount: a data folder there is used and told as not writable; one that
// would have to be made there is refused with the folder whose mkdir failed.
TEST_F(AppPathsTest, AReadOnlyMountGivesANoteOrARefusal) {
    if (!alone_in_process()) return;
    for (const WriteFault fault : {WriteFault::read_only_folder, WriteFault::unmakeable_parent}) {
        TempFolder root;
        WriteFaultFolder f;
        if (!f.prepare(fault, root.path(), {{"config.ini", "bloom=0\n"}}))
            GTEST_SKIP() << "no mount namespace";
        const fs::path data = fault == WriteFault::read_only_folder ? f.folder() : f.parent();
        AppPaths paths(tmp / "bin/vanteo", data);
        if (fault == WriteFault::read_only_folder) {
            EXPECT_FALSE(paths.data_dir_error);
            EXPECT_EQ(data_folder_read_only_line(paths), "data folder " + data.string() +
                                                             " cannot be written (" + std::strerror(EROFS) +
                                                             "): saves and settings will not be kept");
        } else {
            EXPECT_EQ(data_folder_refusal(paths),
                      "data folder " + data.string() + " cannot be used: " + f.reason("config.ini", true));
            EXPECT_EQ(data_folder_read_only_line(paths), "");
        }
        EXPECT_TRUE(f.untouched()) << f.listing();
    }
}

TEST_F(AppPathsTest, NoRuleAppliesGivesDataBesideTheExecutable) {
    // SetUp cleared both variables, there is no portable.txt and no root above bin, so only the
    // last resort is left. It gives the same bin/data that portable.txt selects.
    AppPaths paths(tmp / "bin/vanteo", "");
    EXPECT_TRUE(paths.dev_root.empty());
    EXPECT_EQ(paths.data_dir, tmp / "bin/data");
    EXPECT_TRUE(fs::is_directory(paths.data_dir));
}

TEST_F(AppPathsTest, PathFunctionsHangOffTheDataFolder) {
    AppPaths paths(tmp / "bin/vanteo", tmp / "d");
    EXPECT_EQ(config_ini_path(paths), tmp / "d/config.ini");
    EXPECT_EQ(save_folder_path(paths), tmp / "d/save");
    EXPECT_EQ(save_user_folder(paths), tmp / "d/save/80000001");
    EXPECT_EQ(cache_folder(paths), tmp / "d/cache");
    EXPECT_EQ(quests_folder(paths), tmp / "d/quests");
    EXPECT_EQ(texture_dump_folder(paths), (tmp / "d/texture_dump").string());
}

TEST_F(AppPathsTest, DevGamePrefersTheExtractedDump) {
    make_dev_root("root");
    tmp.make_dir("root/extracted/0005000e1c4b7a00_v32");
    tmp.write("root/game/t.wua");
    AppPaths paths(tmp / "root/bin/vanteo", tmp / "d");
    // The result is the extracted folder itself, not the title folder inside it, and the archive
    // in game is not added as a second entry.
    EXPECT_EQ(find_dev_game(paths), std::vector<fs::path>{tmp / "root/extracted"});
}

TEST_F(AppPathsTest, DevGameTakesOnlyALowerCaseWuaExtension) {
    make_dev_root("root");
    tmp.write("root/game/T.WUA");
    tmp.write("root/game/notes.txt");
    AppPaths paths(tmp / "root/bin/vanteo", tmp / "d");
    EXPECT_TRUE(find_dev_game(paths).empty());

    // The match goes by name and not by type, so a folder ending in .wua is taken, while T.WUA
    // beside it is still passed over.
    tmp.make_dir("root/game/folder.wua");
    EXPECT_EQ(find_dev_game(paths), std::vector<fs::path>{tmp / "root/game/folder.wua"});
}

TEST_F(AppPathsTest, NoDevGameWithoutRootOrGameFolder) {
    AppPaths outside(tmp / "bin/vanteo", tmp / "d");
    EXPECT_TRUE(find_dev_game(outside).empty());
    make_dev_root("root");
    // This time there is a root, but it has neither extracted nor game. The absent folders must
    // give an empty list, not an error.
    AppPaths inside(tmp / "root/bin/vanteo", tmp / "d");
    EXPECT_TRUE(find_dev_game(inside).empty());
}

}  // namespace
