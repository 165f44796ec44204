// The file half of the guest file system: open modes, handles, reads, writes, stat of an
// open file, statuses, guest ranges, and a record closed while another thread reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/fs/fs_status.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/os/fs/fs_world.h"

namespace {

using namespace tnrx::test;

TEST(FsOpenFile, ModesAndStatuses) {
    FsWorld w;
    w.tmp.make_dir("data/save/folder");
    struct Row {
        const char* path;
        const char* mode;
        int32_t status;
    };
    const Row rows[] = {
        {"/vol/content/a.txt", "r", 0},    {"/vol/content/b.txt", "", 0},  // an empty mode reads
        {"/vol/content/dir", "r", -7},     {"/vol/content/missing", "r", -6},
        {"/vol/content/new.txt", "w", -9}, {"/vol/content/a.txt", "r+", -9},
        {"/vol/code/app.xml", "a", -9},    {"/vol/save", "w", -9},  // the mount point itself
        {"/vol/save/folder", "w", -7},     {"/vol/save/folder", "r", -7},
        {"/vol/other/x", "r", -6},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(open_file(row.path, row.mode), row.status) << row.path << " " << row.mode;
        EXPECT_EQ(tnrx::os::fs_last_status(), row.status) << row.path;
    }
    EXPECT_FALSE(std::filesystem::exists(w.tmp / "dump/base/content/new.txt"));
}

// A FIFO in the dump or the save folder is no file: every mode is refused with the access
// status at once. Should an open block, a watchdog opens the FIFOs itself after a few
// seconds (which releases a blocked open) and the test fails instead of hanging.
TEST(FsOpenFile, FifosAreRefusedWithoutBlocking) {
    FsWorld w;
    const std::filesystem::path fifos[] = {w.tmp / "data/save/pipe", w.tmp / "dump/base/content/pipe"};
    for (const auto& f : fifos) ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0) << f;
    std::atomic<bool> done{false}, blocked{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        while (!done) {
            blocked = true;
            for (const auto& f : fifos) {
                int fd = ::open(f.c_str(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const std::pair<const char*, const char*> rows[] = {{"/vol/save/pipe", "r"},
                                                        {"/vol/save/pipe", "w"},
                                                        {"/vol/save/pipe", "a"},
                                                        {"/vol/save/pipe", "r+"},
                                                        {"/vol/content/pipe", "r"}};
    for (const auto& [path, mode] : rows) EXPECT_EQ(open_file(path, mode), -9) << path << " " << mode;
    done = true;
    watchdog.join();
    EXPECT_FALSE(blocked) << "an open blocked on a FIFO";
}

// A save that is there but is no file the game can use keeps the status the game has
// always seen, and is told once with its path and reason, as every other save refusal is.
// A link to a missing file is a save not made yet (the first save writes through it).
TEST(FsOpenFile, ASaveThatIsNoRegularFileIsToldWithItsReason) {
    FsWorld w;
    struct Row {
        const char* kind;
        const char* mode;
        int32_t status;
        const char* told;  // after "save: <verb> <path>: "; empty: nothing
    };
    const Row rows[] = {
        {"folder", "r", -7, "can't read|Is a directory"},
        {"folder", "w", -7, "can't write back|Is a directory"},
        {"FIFO", "r", -9, "can't read|not a regular file"},
        {"FIFO", "r+", -9, "can't read|not a regular file"},
        {"link to /dev/zero", "r", -9, "can't read|not a regular file"},
        {"link to /dev/zero", "a", -9, "can't read|not a regular file"},
        {"link loop", "r", -6, "can't read|Too many levels of symbolic links"},
        {"link loop", "w", -9, "can't write back|Too many levels of symbolic links"},
        {"too large", "r+", -9, "can't read|larger than 256 MiB"},
        // Read piece by piece, or replaced: the size is no burden.
        {"too large", "r", 0, ""},
        {"too large", "w", 0, ""},
        {"dangling link", "r", -6, ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string name = "save" + std::to_string(n++);
        SCOPED_TRACE(std::string(row.kind) + " " + row.mode);
        const std::filesystem::path host = w.save() / name;
        const tnrx::fixture::UnreadableKind& kind = *std::find_if(
            tnrx::fixture::unreadable_kinds().begin(), tnrx::fixture::unreadable_kinds().end(),
            [&](const tnrx::fixture::UnreadableKind& k) { return std::string(k.name) == row.kind; });
        ASSERT_TRUE(tnrx::fixture::make_unreadable(host, kind, (256u << 20) + 1));
        tnrx::fixture::FifoOpenGuard guard(host, kind);
        testing::internal::CaptureStderr();
        int32_t handle = 0;
        EXPECT_EQ(open_file("/vol/save/" + name, row.mode, &handle), row.status);
        if (row.status == 0) fs_call("FSCloseFile", {1, 2, uint32_t(handle)});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(guard.waited()) << "an open waited for a writer";
        const std::string told = row.told;
        const size_t bar = told.find('|');
        EXPECT_EQ(err, told.empty() ? ""
                                    : "save: " + told.substr(0, bar) + " " + host.string() + ": " +
                                          told.substr(bar + 1) + "\n");
    }
}

TEST(FsOpenFile, WriteAppendAndUpdateModes) {
    FsWorld w;
    int32_t h = 0;
    // "w" creates the file and its missing folders, and truncates. The game sees the new
    // file at once; the disk gets it with the first write-back.
    ASSERT_EQ(open_file("/vol/save/80000001/deep/f.bin", "w", &h), 0);
    EXPECT_TRUE(std::filesystem::is_directory(w.save() / "80000001/deep"));
    EXPECT_FALSE(std::filesystem::exists(w.save() / "80000001/deep/f.bin"));
    EXPECT_EQ(path_call("FSGetStat", "/vol/save/80000001/deep/f.bin", {kRecord}), 0);
    EXPECT_EQ(write_file(h, "hello"), 5u);
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/80000001/deep/f.bin"), "hello");

    ASSERT_EQ(open_file("/vol/save/80000001/deep/f.bin", "w", &h), 0);
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/80000001/deep/f.bin"), "");

    // "a" keeps the contents and writes at the end, wherever the position is.
    w.tmp.write("data/save/log.txt", "one");
    ASSERT_EQ(open_file("/vol/save/log.txt", "a", &h), 0);
    EXPECT_EQ(fs_call("FSSetPosFile", {1, 2, uint32_t(h), 0}), 0);
    EXPECT_EQ(write_file(h, "two"), 3u);
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/log.txt"), "onetwo");

    // "r+" keeps an existing file and starts at 0; a missing one is created.
    ASSERT_EQ(open_file("/vol/save/log.txt", "r+", &h), 0);
    EXPECT_EQ(write_file(h, "ON"), 2u);
    EXPECT_EQ(read_file(h, 1, 100), 4u);  // reads go on from the shared position
    EXPECT_EQ(guest_text(kBuffer, 4), "etwo");
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/log.txt"), "ONetwo");
    ASSERT_EQ(open_file("/vol/save/new.txt", "r+", &h), 0);
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/new.txt"), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(w.save() / "new.txt"));
}

TEST(FsOpenFile, HandlesCountFromOneSharedWithFolders) {
    FsWorld w;
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/content/a.txt", "r", &h), 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(open_file("/vol/content/missing", "r"), -6);  // consumes no handle
    put_cstring(kPathArg, "/vol/content");
    EXPECT_EQ(fs_call("FSOpenDir", {1, 2, kPathArg, kHandleOut, 0}), 0);
    EXPECT_EQ(get_be32(kHandleOut), 2u);
    ASSERT_EQ(open_file("/vol/content/b.txt", "r", &h), 0);
    EXPECT_EQ(h, 3);
    // A closed handle is not given out again, and is unknown from then on.
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, 3}), 0);
    EXPECT_EQ(fs_call("FSSetPosFile", {1, 2, 3, 0}), -9);
    ASSERT_EQ(open_file("/vol/content/b.txt", "r", &h), 0);
    EXPECT_EQ(h, 4);
    // Folder handles are not file handles and the reverse.
    EXPECT_EQ(read_file(2, 1, 1), uint32_t(-9));
    EXPECT_EQ(fs_call("FSReadDir", {1, 2, 4, kRecord}), -9);
}

// A save file that a thread of an earlier test still holds is let go after the next test
// renewed the file system's record: it leaves the list of open save files it joined, and
// the new record's list never had it.
TEST(FsOpenFile, ASaveFileLetGoAfterARenewalLeavesTheListItJoined) {
    FsWorld w;
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/save/held.bin", "w", &h), 0);
    ASSERT_EQ(write_file(h, "kept"), 4u);
    std::shared_ptr<tnrx::os::FsFile> held = tnrx::os::fs_find_file(h);
    ASSERT_NE(held, nullptr);
    tnrx::os::FsState* earlier = tnrx::os::fs_module.find();
    ASSERT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    ASSERT_EQ(earlier->open_saves.size(), 1u);

    tnrx::os::fs_module.renew();
    tnrx::os::FsState& now = tnrx::os::fs_state();
    ASSERT_NE(&now, earlier);
    held.reset();
    EXPECT_TRUE(earlier->open_saves.empty()) << "a dangling entry in the earlier list";
    EXPECT_TRUE(now.open_saves.empty());
    EXPECT_EQ(w.tmp.read("data/save/held.bin"), "kept");
}

TEST(FsReadFile, ElementCountsAndPositions) {
    FsWorld w;
    w.tmp.write("dump/update/content/ten.bin", "0123456789");
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/content/ten.bin", "r", &h), 0);
    EXPECT_EQ(read_file(h, 2, 2), 2u);
    EXPECT_EQ(guest_text(kBuffer, 4), "0123");
    // Six bytes left, element size 4: one element; the next read finds nothing.
    EXPECT_EQ(read_file(h, 4, 10), 1u);
    EXPECT_EQ(guest_text(kBuffer, 6), "456789");
    EXPECT_EQ(read_file(h, 4, 10), 0u);
    EXPECT_EQ(read_file(h, 0, 10), 0u);  // element size 0

    EXPECT_EQ(uint32_t(fs_call("FSReadFileWithPos", {1, 2, kBuffer, 1, 3, 7, uint32_t(h)})), 3u);
    EXPECT_EQ(guest_text(kBuffer, 3), "789");
    EXPECT_EQ(fs_call("FSSetPosFile", {1, 2, uint32_t(h), 1}), 0);
    EXPECT_EQ(read_file(h, 1, 2), 2u);
    EXPECT_EQ(guest_text(kBuffer, 2), "12");
    // Reads that succeed leave the last status alone.
    tnrx::os::set_fs_last_status(-6);
    EXPECT_EQ(read_file(h, 1, 1), 1u);
    EXPECT_EQ(tnrx::os::fs_last_status(), -6);

    // A save file read back through its own stream, positioned the same way.
    w.tmp.write("data/save/s.bin", "abcdef");
    ASSERT_EQ(open_file("/vol/save/s.bin", "r+", &h), 0);
    EXPECT_EQ(uint32_t(fs_call("FSReadFileWithPos", {1, 2, kBuffer, 4, 2, 2, uint32_t(h)})), 1u);
    EXPECT_EQ(guest_text(kBuffer, 4), "cdef");
    EXPECT_EQ(read_file(h, 1, 4), 0u);
}

TEST(FsWriteFile, AnEmptyWriteInAppendModeLeavesThePosition) {
    FsWorld w;
    w.tmp.write("data/save/log.txt", "abcdef");
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/save/log.txt", "a", &h), 0);
    EXPECT_EQ(read_file(h, 1, 1), 1u);
    // No byte written: the stream stays where the read left it.
    EXPECT_EQ(fs_call("FSWriteFile", {1, 2, kBuffer, 1, 0, uint32_t(h)}), 0);
    EXPECT_EQ(read_file(h, 1, 2), 2u);
    EXPECT_EQ(guest_text(kBuffer, 2), "bc");
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/log.txt"), "abcdef");
}

TEST(FsFileCalls, UnknownHandlesWrongModesAndTheLastStatus) {
    FsWorld w;
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/content/a.txt", "r", &h), 0);
    EXPECT_EQ(write_file(h, "x"), uint32_t(-9));
    EXPECT_EQ(tnrx::os::fs_last_status(), -9);
    EXPECT_EQ(fs_call("FSGetLastErrorCodeForViewer", {}), 1503000);
    EXPECT_EQ(fs_call("FSGetLastError", {}), -9);
    EXPECT_EQ(fs_call("FSAddClient", {1, 2}), 0);
    EXPECT_EQ(fs_call("FSGetLastErrorCodeForViewer", {}), 0);

    struct Row {
        const char* call;
        std::initializer_list<uint32_t> args;
        int32_t result;
    };
    const Row rows[] = {
        {"FSReadFile", {1, 2, kBuffer, 1, 1, 99}, -9},
        {"FSReadFileWithPos", {1, 2, kBuffer, 1, 1, 0, 99}, -9},
        {"FSWriteFile", {1, 2, kBuffer, 1, 1, 99}, -9},
        {"FSSetPosFile", {1, 2, 99, 0}, -9},
        {"FSGetStatFile", {1, 2, 99, kRecord}, -9},
        {"FSFlushFile", {1, 2, 99}, 0},
        {"FSCloseFile", {1, 2, 99}, 0},
    };
    for (const Row& row : rows) {
        tnrx::os::set_fs_last_status(1);
        EXPECT_EQ(fs_call(row.call, row.args), row.result) << row.call;
        EXPECT_EQ(tnrx::os::fs_last_status(), row.result) << row.call;
    }
}

TEST(FsGetStatFile, ReportsWhatTheFileHoldsNow) {
    FsWorld w;
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/content/a.txt", "r", &h), 0);
    std::memset(gmem() + kRecord, 0xAA, 0x64);
    EXPECT_EQ(fs_call("FSGetStatFile", {1, 2, uint32_t(h), kRecord}), 0);
    EXPECT_EQ(get_be32(kRecord), 0x01000000u);
    EXPECT_EQ(get_be32(kRecord + 4), 0x660u);
    EXPECT_EQ(get_be32(kRecord + 0x10), 8u);  // "update-a"
    EXPECT_EQ(get_be32(kRecord + 0x14), 8u);
    for (uint32_t i : {8u, 12u, 0x18u, 0x40u, 0x63u}) EXPECT_EQ(gmem()[kRecord + i], 0) << i;

    ASSERT_EQ(open_file("/vol/save/w.bin", "w", &h), 0);
    EXPECT_EQ(write_file(h, "0123456789"), 10u);
    EXPECT_EQ(fs_call("FSGetStatFile", {1, 2, uint32_t(h), kRecord}), 0);
    EXPECT_EQ(get_be32(kRecord + 0x10), 10u);
}

TEST(FsCommandBlock, ZeroFillAndUserWord) {
    FsWorld w;
    std::memset(gmem() + kRecord, 0xCC, 0xA80);
    fs_call("FSInitCmdBlock", {kRecord});
    for (uint32_t i : {0u, 0x100u, 0xA7Fu}) EXPECT_EQ(gmem()[kRecord + i], 0) << i;
    fs_call("FSSetUserData", {kRecord, 0xDEADBEEF});
    EXPECT_EQ(get_be32(kRecord + 0xA7C), 0xDEADBEEFu);
    EXPECT_EQ(uint32_t(fs_call("FSGetUserData", {kRecord})), 0xDEADBEEFu);
    EXPECT_EQ(fs_call("FSGetCurrentCmdBlock", {kRecord}), 0);
}

// Byte counts are element size x count in 64 bits: 0x10000 x 0x10000 is 4 GiB, not 0.
TEST(FsFileCallsDeathTest, RangesPastTheAddressSpaceAreGuestFaults) {
    FsWorld w;
    int32_t r = 0, wr = 0;
    ASSERT_EQ(open_file("/vol/content/a.txt", "r", &r), 0);
    ASSERT_EQ(open_file("/vol/save/x.bin", "w", &wr), 0);
    EXPECT_EXIT(fs_call("FSReadFile", {1, 2, kBuffer, 0x10000, 0x10000, uint32_t(r)}),
                testing::ExitedWithCode(3), "FSReadFile range 10010000\\+100000000");
    EXPECT_EXIT(fs_call("FSWriteFile", {1, 2, 0xFFFFFFF0, 4, 5, uint32_t(wr)}), testing::ExitedWithCode(3),
                "FSWriteFile range FFFFFFF0\\+14");
    EXPECT_EXIT(fs_call("FSReadFileWithPos", {1, 2, 0xFFFFFFFF, 1, 2, 0, uint32_t(r)}),
                testing::ExitedWithCode(3), "guest memory fault");
    EXPECT_EXIT(fs_call("FSGetStatFile", {1, 2, uint32_t(r), 0xFFFFFFA0}), testing::ExitedWithCode(3),
                "FSGetStatFile");
}

// A reader that holds its first read until the test lets it go, and tells when it is
// destroyed.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool reading = false, release = false;
    std::atomic<bool> destroyed{false};
};

class GateReader final : public tnrx::fs::FileReader {
public:
    explicit GateReader(Gate& g) : g_(g) {}
    ~GateReader() override { g_.destroyed = true; }
    uint64_t size() const override { return 4; }
    uint64_t read(uint64_t offset, void* dst, uint64_t length) override {
        std::unique_lock lk(g_.m);
        g_.reading = true;
        g_.cv.notify_all();
        g_.cv.wait(lk, [&] { return g_.release; });
        const uint64_t n = offset >= 4 ? 0 : std::min<uint64_t>(length, 4 - offset);
        std::memcpy(dst, "DATA" + offset, n);
        return n;
    }

private:
    Gate& g_;
};

class GateTree final : public tnrx::fs::Tree {
public:
    explicit GateTree(Gate& g) : g_(g) {}
    std::optional<tnrx::fs::TreeStat> stat(std::string_view p) const override {
        if (p.empty()) return tnrx::fs::TreeStat{true, 0};
        if (p == "f") return tnrx::fs::TreeStat{false, 4};
        return std::nullopt;
    }
    std::vector<tnrx::fs::TreeEntry> list(std::string_view) const override { return {}; }
    std::unique_ptr<tnrx::fs::FileReader> open(std::string_view p) const override {
        return p == "f" ? std::make_unique<GateReader>(g_) : nullptr;
    }
    const std::filesystem::path* host_root() const override { return nullptr; }

private:
    Gate& g_;
};

TEST(FsCloseFile, AFileClosedDuringAReadIsFreedAfterTheRead) {
    Gate gate;
    tnrx::fs::OverlayFs tfs;
    tfs.mount("/vol/content", {std::make_shared<GateTree>(gate)});
    FsWorld w(std::move(tfs));
    int32_t h = 0;
    ASSERT_EQ(open_file("/vol/content/f", "r", &h), 0);

    uint32_t elements = 0;
    std::thread reader([&] { elements = read_file(h, 1, 4); });
    {
        std::unique_lock lk(gate.m);
        gate.cv.wait(lk, [&] { return gate.reading; });
    }
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_FALSE(gate.destroyed);                                    // the reader still holds the record
    EXPECT_EQ(fs_call("FSSetPosFile", {1, 2, uint32_t(h), 0}), -9);  // the handle is gone
    {
        std::lock_guard lk(gate.m);
        gate.release = true;
    }
    gate.cv.notify_all();
    reader.join();
    EXPECT_EQ(elements, 4u);
    EXPECT_EQ(guest_text(kBuffer, 4), "DATA");
    EXPECT_TRUE(gate.destroyed);
}

TEST(FsTrace, OpenPrintsItsLineWhenTracing) {
    FsWorld w;
    hle_state()->trace = true;
    testing::internal::CaptureStderr();
    open_file("/vol/content/a.txt", "r");
    open_file("/vol/content/nope", "r");
    const std::string err = testing::internal::GetCapturedStderr();
    hle_state()->trace = false;
    EXPECT_NE(err.find("  FSOpenFile(\"/vol/content/a.txt\") -> 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("  FSOpenFile(\"/vol/content/nope\") -> -6\n"), std::string::npos) << err;
}

}  // namespace
