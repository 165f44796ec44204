// A save that cannot be written back: the old file stays whole, and the player is told
// once per file (stderr and the listener) with the system's reason. And the temporaries a
// killed write-back leaves, removed at start unless a write-back is running in the folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/fs/save_file.h"
#include "tests/fixtures/temp_folder.h"

namespace {

using tnrx::os::SaveFile;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs body in a child process, stderr going to err_file; with own_mounts in a mount
// namespace of its own (so that a tmpfs can be mounted). The child's exit code: 0, the
// body's failure code, or 77 when no mount namespace can be had here.
int in_child(const std::filesystem::path& err_file, bool own_mounts, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (own_mounts) {
            if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        }
        const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(76);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct FailureCase {
    const char* what;
    const char* reason;  // strerror's text of the expected error
    size_t bytes;        // written to the open file
    // Makes the folder refuse the write-back of the open file; false when it cannot here.
    std::function<bool(const std::filesystem::path& folder)> break_folder;
};

// Each case: a save with old contents, opened and rewritten larger than the folder takes
// (or in a folder that went away or is read-only); two write-backs both fail.
TEST(SaveWriteBack, AFailureKeepsTheOldFileAndIsReportedOncePerFile) {
    const std::vector<FailureCase> cases = {
        {"file system full", "No space left on device", 200000,
         [](const std::filesystem::path&) { return true; }},  // the tmpfs is small enough
        {"read-only folder", "Read-only file system", 16,
         [](const std::filesystem::path& folder) {
             return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         }},
        {"folder removed", "No such file or directory", 16,
         [](const std::filesystem::path& folder) {
             std::error_code ec;
             std::filesystem::remove_all(folder / "80000001", ec);
             return !ec;
         }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        const std::filesystem::path folder = tmp / "save", err = tmp / "stderr.txt", told = tmp / "told.txt";
        std::filesystem::create_directories(folder);
        const int code = in_child(err, true, [&] {
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
            const std::filesystem::path file = folder / "80000001" / "quest1";
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "old save";
            std::vector<std::string> lines;
            tnrx::os::set_save_write_failure_listener(
                [&](const std::string& line) { lines.push_back(line); });
            auto save = SaveFile::open(file, SaveFile::Mode::kTruncate);
            if (!save) return 2;
            if (!c.break_folder(folder)) return 77;
            const std::string big(c.bytes, 'n');
            if (!save->write(big.data(), big.size())) return 3;
            if (save->flush()) return 4;
            if (save->flush()) return 5;  // still failing: not told again
            save.reset();                 // nor by the write-back at close
            std::ofstream out(told);
            for (const std::string& line : lines) out << line << "\n";
            std::error_code ec;
            const bool whole = !std::filesystem::exists(file, ec) || read_text(file) == "old save";
            return whole ? 0 : 6;
        });
        if (code == 77) GTEST_SKIP() << "no mount namespace here";
        ASSERT_EQ(code, 0) << read_text(err);
        const std::string expected =
            "save: can't write back " + (folder / "80000001" / "quest1").string() + ": " + c.reason + "\n";
        EXPECT_EQ(read_text(err), expected);
        EXPECT_EQ(read_text(told), expected);
    }
}

// A new save whose write-back finds the file system full leaves no file at all, not an
// empty one that later runs would take for the save.
TEST(SaveWriteBack, ANewSaveThatCannotBeWrittenLeavesNoFile) {
    TempFolder tmp;
    const std::filesystem::path folder = tmp / "save", err = tmp / "stderr.txt";
    std::filesystem::create_directories(folder);
    const int code = in_child(err, true, [&] {
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        const std::filesystem::path file = folder / "quest1";
        auto save = SaveFile::open(file, SaveFile::Mode::kTruncate);
        if (!save) return 2;
        const std::string big(200000, 'n');
        if (!save->write(big.data(), big.size())) return 3;
        if (save->flush()) return 4;
        save.reset();
        std::error_code ec;
        return std::filesystem::directory_iterator(folder, ec) == std::filesystem::directory_iterator() && !ec
                   ? 0
                   : 5;
    });
    if (code == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0) << read_text(err);
}

// Each open file has its own report: a second file failing later is told too.
TEST(SaveWriteBack, EachFileIsReportedOnItsOwn) {
    TempFolder tmp;
    const std::filesystem::path err = tmp / "stderr.txt";
    const int code = in_child(err, false, [&] {
        std::vector<std::unique_ptr<SaveFile>> saves;
        for (const char* name : {"a", "b"}) {
            std::filesystem::create_directories(tmp / "gone");
            saves.push_back(SaveFile::open(tmp / "gone" / name, SaveFile::Mode::kTruncate));
            if (!saves.back() || !saves.back()->write("x", 1)) return 2;
            std::filesystem::remove_all(tmp / "gone");
            if (saves.back()->flush()) return 3;
        }
        return 0;
    });
    ASSERT_EQ(code, 0);
    const std::string reason = ": No such file or directory\n";
    EXPECT_EQ(read_text(err), "save: can't write back " + (tmp / "gone/a").string() + reason +
                                  "save: can't write back " + (tmp / "gone/b").string() + reason);
}

TEST(SaveLeftovers, RemovedUnlessAWriteBackRunsInTheirFolder) {
    TempFolder tmp;
    for (const char* name : {"80000001/.quest1.saving-Ab12Cd", "common/deep/.opt.saving-zzzzzz",
                             "80000001/quest1", "80000001/.quest1.saving-abc", "80000001/x.saving-abcdef"})
        tmp.write(std::string("save/") + name, "x");
    tmp.make_dir("save/80000001/.folder.saving-abcdef");

    // A write-back in 80000001 (here or in another process) holds its folder's lock.
    const int busy = ::open((tmp / "save/80000001").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(flock(busy, LOCK_SH), 0);
    EXPECT_EQ(tnrx::os::remove_save_leftovers(tmp / "save"), 1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "save/common/deep/.opt.saving-zzzzzz"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "save/80000001/.quest1.saving-Ab12Cd"));
    ::close(busy);

    EXPECT_EQ(tnrx::os::remove_save_leftovers(tmp / "save"), 1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "save/80000001/.quest1.saving-Ab12Cd"));
    for (const char* kept : {"80000001/quest1", "80000001/.quest1.saving-abc", "80000001/x.saving-abcdef",
                             "80000001/.folder.saving-abcdef"})
        EXPECT_TRUE(std::filesystem::exists(tmp / "save" / kept)) << kept;
    EXPECT_EQ(tnrx::os::remove_save_leftovers(tmp / "missing"), 0);
}

// A write-back that runs while the leftovers are removed keeps its temporary and lands.
TEST(SaveLeftovers, ARunningWriteBackIsNotDisturbed) {
    TempFolder tmp;
    tmp.write("save/80000001/quest1", "old");
    auto save = SaveFile::open(tmp / "save/80000001/quest1", SaveFile::Mode::kTruncate);
    ASSERT_TRUE(save);
    const std::string text(1 << 20, 'n');
    ASSERT_TRUE(save->write(text.data(), text.size()));
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        while (!done.load()) tnrx::os::remove_save_leftovers(tmp / "save");
    });
    bool ok = true;
    for (int i = 0; i < 20 && ok; ++i) {
        ok = save->write("x", 1) && save->flush();
    }
    done = true;
    cleaner.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::filesystem::file_size(tmp / "save/80000001/quest1"), text.size() + 20);
}

}  // namespace
