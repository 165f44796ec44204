// The path half of the guest file system: stat of a path, folder handles and listings
// (without the temporaries of rewrites), making and removing folders, the calendar call
// and the save-read log.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "os/fs/fs_status.h"
#include "os/fs/save_file.h"
#include "os/fs/save_read_log.h"
#include "platform/file_write.h"
#include "platform/rewrite_temporary.h"
#include "tests/os/fs/fs_world.h"

namespace {

using namespace tnrx::test;

std::vector<std::string> read_dir_names(int32_t handle) {
    std::vector<std::string> names;
    while (fs_call("FSReadDir", {1, 2, uint32_t(handle), kRecord}) == 0) {
        names.emplace_back(reinterpret_cast<const char*>(gmem() + kRecord + 0x64));
    }
    return names;
}

int32_t open_dir(std::string_view path, int32_t* handle = nullptr) {
    put_be32(kHandleOut, 0);
    const int32_t status = path_call("FSOpenDir", path, {kHandleOut});
    if (handle) *handle = int32_t(get_be32(kHandleOut));
    return status;
}

TEST(FsGetStat, FilesFoldersAndMissingPaths) {
    FsWorld w;
    EXPECT_EQ(path_call("FSGetStat", "/vol/content/b.txt", {kRecord}), 0);
    EXPECT_EQ(get_be32(kRecord), 0x01000000u);
    EXPECT_EQ(get_be32(kRecord + 0x10), 6u);
    EXPECT_EQ(path_call("FSGetStat", "/vol/content/dir", {kRecord}), 0);
    EXPECT_EQ(get_be32(kRecord), 0x80000000u);
    EXPECT_EQ(get_be32(kRecord + 0x10), 0u);
    EXPECT_EQ(path_call("FSGetStat", "/vol/content/none", {kRecord}), -6);
    EXPECT_EQ(tnrx::os::fs_last_status(), -6);
}

TEST(FsOpenDir, ListingsMergedSortedAndEndingInMinusTwo) {
    FsWorld w;
    int32_t h = 0;
    ASSERT_EQ(open_dir("/vol/content", &h), 0);
    EXPECT_EQ(read_dir_names(h), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "dir"}));
    EXPECT_EQ(fs_call("FSReadDir", {1, 2, uint32_t(h), kRecord}), -2);  // and again
    EXPECT_EQ(fs_call("FSCloseDir", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(fs_call("FSReadDir", {1, 2, uint32_t(h), kRecord}), -9);
    EXPECT_EQ(fs_call("FSCloseDir", {1, 2, 77}), 0);

    // The entry of a.txt is the update's (8 bytes); dir is flagged as a folder.
    ASSERT_EQ(open_dir("/vol/content", &h), 0);
    ASSERT_EQ(fs_call("FSReadDir", {1, 2, uint32_t(h), kRecord}), 0);
    EXPECT_EQ(get_be32(kRecord), 0x01000000u);
    EXPECT_EQ(get_be32(kRecord + 0x14), 8u);
    for (int i = 0; i < 3; ++i) fs_call("FSReadDir", {1, 2, uint32_t(h), kRecord});
    EXPECT_EQ(get_be32(kRecord), 0x80000000u);

    // A snapshot: files added after the open are not seen.
    w.tmp.write("data/save/one", "1");
    ASSERT_EQ(open_dir("/vol/save", &h), 0);
    w.tmp.write("data/save/two", "2");
    EXPECT_EQ(read_dir_names(h), std::vector<std::string>{"one"});

    EXPECT_EQ(open_dir("/vol/content/a.txt"), -8);
    EXPECT_EQ(open_dir("/vol/content/none"), -6);
}

// A tree whose root holds one file with a 300-byte name (no host folder can).
class LongNameTree final : public tnrx::fs::Tree {
public:
    std::optional<tnrx::fs::TreeStat> stat(std::string_view p) const override {
        if (p.empty()) return tnrx::fs::TreeStat{true, 0};
        return std::nullopt;
    }
    std::vector<tnrx::fs::TreeEntry> list(std::string_view) const override {
        tnrx::fs::TreeEntry e = tnrx::fs::TreeEntry::named(std::string(300, 'n'));
        e.size = 0x100000003ull;
        return {e};
    }
    std::unique_ptr<tnrx::fs::FileReader> open(std::string_view) const override { return nullptr; }
    const std::filesystem::path* host_root() const override { return nullptr; }
};

TEST(FsReadDir, LongNamesAreCutTo255BytesAndSizesToTheirLowWord) {
    tnrx::fs::OverlayFs tfs;
    tfs.mount("/vol/content", {std::make_shared<LongNameTree>()});
    FsWorld w(std::move(tfs));
    int32_t h = 0;
    ASSERT_EQ(open_dir("/vol/content", &h), 0);
    std::memset(gmem() + kRecord, 0xEE, 0x164);
    ASSERT_EQ(fs_call("FSReadDir", {1, 2, uint32_t(h), kRecord}), 0);
    EXPECT_EQ(guest_text(kRecord + 0x64, 255), std::string(255, 'n'));
    for (uint32_t i = 0x64 + 255; i < 0x164; ++i) EXPECT_EQ(gmem()[kRecord + i], 0) << i;
    EXPECT_EQ(get_be32(kRecord + 0x10), 3u);
}

TEST(FsMakeDirAndRemove, StatusesAndHostEffects) {
    FsWorld w;
    EXPECT_EQ(path_call("FSMakeDir", "/vol/save/80000001/new"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(w.save() / "80000001/new"));
    EXPECT_EQ(open_dir("/vol/save/80000001/new"), 0);
    EXPECT_EQ(path_call("FSMakeDir", "/vol/save/80000001/new"), -5);
    EXPECT_EQ(path_call("FSMakeDir", "/vol/content/new"), -9);
    EXPECT_EQ(path_call("FSRemove", "/vol/content/a.txt"), -6);
    EXPECT_TRUE(std::filesystem::exists(w.tmp / "dump/update/content/a.txt"));

    // A folder that still holds a file is refused and kept whole.
    w.tmp.write("data/save/80000001/new/f", "f");
    EXPECT_EQ(path_call("FSRemove", "/vol/save/80000001/new"), -9);
    EXPECT_EQ(w.tmp.read("data/save/80000001/new/f"), "f");
    EXPECT_EQ(path_call("FSRemove", "/vol/save/80000001/new/f"), 0);
    EXPECT_EQ(path_call("FSRemove", "/vol/save/80000001/new"), 0);
    EXPECT_FALSE(std::filesystem::exists(w.save() / "80000001/new"));
    EXPECT_EQ(path_call("FSRemove", "/vol/save/80000001/new"), -6);

    // A folder where a file stands cannot be made; a file where one is expected neither.
    w.tmp.write("data/save/plain", "p");
    EXPECT_EQ(path_call("FSMakeDir", "/vol/save/plain/sub"), -9);
    EXPECT_EQ(path_call("FSMakeDir", "/vol/save/plain"), -5);
    EXPECT_EQ(tnrx::os::fs_last_status(), -5);
}

TEST(FsMakeDirAndRemove, FailedCallsCreateNoFolders) {
    FsWorld w;
    EXPECT_EQ(path_call("FSRemove", "/vol/save/a/b/c.dat"), -6);
    EXPECT_FALSE(std::filesystem::exists(w.save() / "a"));
    w.tmp.write("data/save/plain", "p");
    EXPECT_EQ(path_call("FSMakeDir", "/vol/save/plain/x/y"), -9);
    EXPECT_TRUE(std::filesystem::is_regular_file(w.save() / "plain"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.save()), {}), 1);
}

TEST(FsTimeToCalendarTime, ZeroFillsTheRecordAndKeepsTheStatus) {
    FsWorld w;
    std::memset(gmem() + kRecord, 0x55, 44);
    tnrx::os::set_fs_last_status(-6);
    GuestContext ctx{};
    EXPECT_EQ(fs_call("FSTimeToCalendarTime", {0x12, 0x34, kRecord}, &ctx), 0x12);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(gmem()[kRecord + i], 0) << i;
    EXPECT_EQ(gmem()[kRecord + 40], 0x55);
    EXPECT_EQ(tnrx::os::fs_last_status(), -6);
}

TEST(FsPathTrace, EachPathCallPrintsItsLine) {
    FsWorld w;
    hle_state()->trace = true;
    testing::internal::CaptureStderr();
    path_call("FSGetStat", "/vol/content/none", {kRecord});
    open_dir("/vol/content");
    path_call("FSMakeDir", "/vol/save/m");
    path_call("FSRemove", "/vol/save/m");
    const std::string err = testing::internal::GetCapturedStderr();
    hle_state()->trace = false;
    EXPECT_EQ(err,
              "  FSGetStat(\"/vol/content/none\") -> -6\n"
              "  FSOpenDir(\"/vol/content\") -> 0\n"
              "  FSMakeDir(\"/vol/save/m\") -> 0\n"
              "  FSRemove(\"/vol/save/m\") -> 0\n");
}

TEST(SaveReadLog, KeepsTheNewest64ReadsOfASaveFile) {
    FsWorld w;
    w.tmp.write("data/save/80000001/quest01", std::string(100, 'q'));
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/save/80000001/quest01", "r", &h), 0);
    EXPECT_EQ(read_file(h, 1, 0), 0u);  // 0 bytes: not logged
    EXPECT_TRUE(tnrx::os::save_reads_for("quest01").empty());

    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 65; ++i) {
        ASSERT_EQ(fs_call("FSReadFileWithPos", {1, 2, kBuffer + i, 1, 1, i, uint32_t(h)}), 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto records = tnrx::os::save_reads_for("quest01");
    ASSERT_EQ(records.size(), 64u);
    EXPECT_EQ(records.front().offset, 1u);  // the first read was dropped
    EXPECT_EQ(records.front().destination, kBuffer + 1);
    EXPECT_EQ(records.back().offset, 64u);
    EXPECT_EQ(records.back().bytes, 1u);
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("save: game read quest01 bytes ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 65u);
    EXPECT_NE(out.find("save: game read quest01 bytes 0x40-0x41 to 0x10010040\n"), std::string::npos);

    // Files outside the save, and save files not named quest*, print nothing.
    w.tmp.write("data/save/other.bin", "o");
    int32_t other = 0;
    ASSERT_EQ(open_file("/vol/save/other.bin", "r", &other), 0);
    ASSERT_EQ(open_file("/vol/content/a.txt", "r", &h), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_file(other, 1, 4), 1u);
    EXPECT_EQ(read_file(h, 1, 4), 4u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(tnrx::os::save_reads_for("other.bin").size(), 1u);
    EXPECT_TRUE(tnrx::os::save_reads_for("a.txt").empty());
    EXPECT_TRUE(tnrx::os::save_reads_for("never").empty());
}

// The save folder's listing kept for case-insensitive names is dropped by every change the
// game makes there: a name missed once is found in any case after the game makes it.
TEST(FsSavePaths, WritesOfTheGameDropTheKeptListing) {
    FsWorld w;
    const char* ops[][3] = {
        {"file", "/vol/save/NEW.bin", "/vol/save/New.bin"},
        {"folder", "/vol/save/MADE", "/vol/save/Made"},
    };
    for (const auto& op : ops) {
        EXPECT_EQ(path_call("FSGetStat", op[1], {kRecord}), -6) << op[0];
        if (std::string_view(op[0]) == "file") {
            int32_t h = 0;
            ASSERT_EQ(open_file(op[2], "w", &h), 0);
            fs_call("FSCloseFile", {1, 2, uint32_t(h), 0});
        } else {
            ASSERT_EQ(path_call("FSMakeDir", op[2]), 0);
        }
        EXPECT_EQ(path_call("FSGetStat", op[1], {kRecord}), 0) << op[0];
    }
    EXPECT_EQ(path_call("FSRemove", "/vol/save/new.BIN"), 0);
    EXPECT_EQ(path_call("FSGetStat", "/vol/save/NEW.bin", {kRecord}), -6) << "removed";
}

// A write-back's temporary file, or one a killed write left, is not the game's: the listing
// leaves it out, but keeps the names that only look alike.
TEST(FsOpenDir, SaveListingsLeaveOutWriteBackTemporaries) {
    FsWorld w;
    for (const char* name :
         {"quest1", ".quest1.saving-a1B2c3", "..saving-abcdef", ".x.saving-abc", "x.saving-abcdef"})
        w.tmp.write(std::string("data/save/80000001/") + name, "x");
    w.tmp.make_dir("data/save/80000001/.dir.saving-abcdef");
    int32_t h = 0;
    ASSERT_EQ(open_dir("/vol/save/80000001", &h), 0);
    EXPECT_EQ(read_dir_names(h), (std::vector<std::string>{"..saving-abcdef", ".dir.saving-abcdef",
                                                           ".x.saving-abc", "quest1", "x.saving-abcdef"}));
    fs_call("FSCloseDir", {1, 2, uint32_t(h)});
}

// A rewrite of quest1 through the platform's helper (as the launcher rewrites slots) in a
// child whose file writes stop at 4 KiB: the limit's signal ends it, or with `stop` a
// handler stops it, its temporary written part-way. Returns the child, stopped or ended.
pid_t rewrite_cut_short(const std::filesystem::path& file, bool stop) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (stop) signal(SIGXFSZ, [](int) { raise(SIGSTOP); });
        tnrx::platform::write_file(file, std::string(64 * 1024, 'n'));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    EXPECT_TRUE(stop ? WIFSTOPPED(status) : WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    return child;
}

std::vector<std::string> host_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a killed rewrite leaves in the save folder is a temporary the guest does not see,
// and the sweep at start removes it; a rewrite still running keeps its temporary (and
// its folder's).
TEST(FsOpenDir, AKilledRewritesTemporaryIsHiddenAndSweptAtStart) {
    FsWorld w;
    const std::filesystem::path folder = w.save() / "80000001", file = folder / "quest1";
    w.tmp.write("data/save/80000001/quest1", "old");
    rewrite_cut_short(file, false);
    std::vector<std::string> names = host_names(folder);
    ASSERT_EQ(names.size(), 2u);
    const std::string killed = names[0];  // hidden: before "quest1"
    EXPECT_TRUE(tnrx::platform::is_rewrite_temporary(killed)) << killed;
    int32_t h = 0;
    ASSERT_EQ(open_dir("/vol/save/80000001", &h), 0);
    EXPECT_EQ(read_dir_names(h), std::vector<std::string>{"quest1"});
    fs_call("FSCloseDir", {1, 2, uint32_t(h)});

    // A rewrite still running holds its folder: nothing there is removed until it ends.
    struct Stopped {
        pid_t pid;
        ~Stopped() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    };
    {
        const Stopped live{rewrite_cut_short(file, true)};
        EXPECT_EQ(tnrx::os::remove_save_leftovers(w.save()), 0);
        names = host_names(folder);
        ASSERT_EQ(names.size(), 3u);
        EXPECT_TRUE(tnrx::platform::is_rewrite_temporary(names[0]) &&
                    tnrx::platform::is_rewrite_temporary(names[1]));
    }
    EXPECT_EQ(tnrx::os::remove_save_leftovers(w.save()), 2);
    EXPECT_EQ(host_names(folder), std::vector<std::string>{"quest1"});
    EXPECT_EQ(w.tmp.read("data/save/80000001/quest1"), "old");
}

// Earlier versions left "<file>.tmp<pid>" beside the quest slots and the item sets: hidden
// from the guest whoever wrote it, swept at start once its writer is gone; names of other
// files stay.
TEST(FsOpenDir, AnEarlierVersionsTemporariesAreHiddenAndSweptWhenTheirWriterIsGone) {
    FsWorld w;
    const std::string live = "quest2.tmp" + std::to_string(getpid());
    for (const std::string& name : {std::string("quest1"), std::string("quest1.tmp4194305"),
                                    std::string("vanteo-item-sets.ini.tmp4194305"), live,
                                    std::string("quest9.tmp4194305"), std::string("quest1.tmp")})
        w.tmp.write("data/save/80000001/" + name, "x");
    int32_t h = 0;
    ASSERT_EQ(open_dir("/vol/save/80000001", &h), 0);
    EXPECT_EQ(read_dir_names(h), (std::vector<std::string>{"quest1", "quest1.tmp", "quest9.tmp4194305"}));
    fs_call("FSCloseDir", {1, 2, uint32_t(h)});
    EXPECT_EQ(tnrx::os::remove_save_leftovers(w.save()), 2);
    EXPECT_EQ(host_names(w.save() / "80000001"),
              (std::vector<std::string>{"quest1", "quest1.tmp", live, "quest9.tmp4194305"}));
}

}  // namespace
