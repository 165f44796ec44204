// Host read failures, injected by replacing pread for this whole program: the index of
// an archive that cannot be read, short block and file reads, and the pieces one large
// read is issued in.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "fs/tree.h"
#include "fs/writers/wua_writer.h"
#include "fs/wua_archive.h"
#include "tests/fs/fs_fixtures.h"

namespace {

// Reads whose offset lies in [fail_from, fail_to) fail with EIO. In counting mode no
// bytes are copied: the call only records the length asked and claims success.
std::atomic<uint64_t> g_fail_from{~uint64_t{0}};
std::atomic<uint64_t> g_fail_to{0};
std::atomic<bool> g_count_only{false};
std::mutex g_calls_mutex;
std::vector<uint64_t> g_call_lengths;
std::atomic<uint64_t> g_highest_offset{0};

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    auto at = static_cast<uint64_t>(offset);
    for (uint64_t seen = g_highest_offset.load();
         at > seen && !g_highest_offset.compare_exchange_weak(seen, at);) {
    }
    // A read fails when it covers any byte of the failing range, as on a damaged disk.
    if (at < g_fail_to.load() && at + count > g_fail_from.load()) {
        errno = EIO;
        return -1;
    }
    if (g_count_only.load()) {
        std::lock_guard lock(g_calls_mutex);
        g_call_lengths.push_back(count);
        return static_cast<ssize_t>(count);
    }
    return static_cast<ssize_t>(syscall(SYS_pread64, fd, buf, count, offset));
}

namespace tnrx::fs {
namespace {

using namespace test;

void fail_reads(uint64_t from, uint64_t to) {
    g_fail_from = from;
    g_fail_to = to;
}

// Three offset records of raw blocks: block b lies at file offset b * 65536.
constexpr uint64_t kRecordBytes = 16 * 65536;
Bytes write_three_records(const TempDir& dir, const char* name) {
    Bytes data = random_bytes(3 * kRecordBytes, 21);
    WuaWriter w;
    w.add_file("f", data);
    EXPECT_TRUE(w.write(dir / name));
    return data;
}

TEST(IoFailure, UnreadableIndexIsReported) {
    TempDir dir;
    WuaWriter w;
    w.add_text("title/code/app.xml", "x");
    ASSERT_TRUE(w.write(dir / "a.wua"));
    Bytes wua = read_file(dir / "a.wua");
    for (WuaSection s : {kRecords, kNames, kTree}) {
        fail_reads(section_offset(wua, s), section_offset(wua, s) + 1);
        std::string error;
        EXPECT_EQ(WuaArchive::open(dir / "a.wua", &error), nullptr) << s;
        EXPECT_EQ(error, "cannot read the archive index") << s;
    }
    fail_reads(wua.size() - 144, wua.size());
    std::string error;
    EXPECT_EQ(WuaArchive::open(dir / "a.wua", &error), nullptr);
    EXPECT_EQ(error, "file too small") << "the footer cannot be read";
    fail_reads(~uint64_t{0}, 0);
    EXPECT_TRUE(WuaArchive::open(dir / "a.wua", &error)) << error;
}

TEST(IoFailure, FailedBlockReadEndsTheFileReadShort) {
    TempDir dir;
    Bytes data = random_bytes(3 * 65536, 9);  // three raw blocks
    WuaWriter w;
    w.add_file("f", data);
    ASSERT_TRUE(w.write(dir / "a.wua"));
    auto file = WuaArchive::open(dir / "a.wua")->subtree("")->open("f");
    fail_reads(65536, 2 * 65536);
    Bytes out(data.size());
    EXPECT_EQ(file->read(0, out.data(), out.size()), 65536u);
    fail_reads(~uint64_t{0}, 0);
    EXPECT_EQ(file->read(0, out.data(), out.size()), data.size()) << "nothing stale kept";
    EXPECT_EQ(out, data);
}

// Stored bytes come in a few blocks per host read; when one fails, the read still gets
// every block before the failing one, and nothing of the failure is kept.
TEST(IoFailure, FailedReadInsideARunEndsTheReadAtTheFailingBlock) {
    enum Fault { kIoError, kFileCutShort };
    for (Fault fault : {kIoError, kFileCutShort}) {
        SCOPED_TRACE(fault == kIoError ? "I/O error" : "file cut short");
        TempDir dir;
        const Bytes data = write_three_records(dir, "a.wua");
        auto file = WuaArchive::open(dir / "a.wua")->subtree("")->open("f");
        ASSERT_TRUE(file);
        const uint64_t failing = 22 * 65536;  // block 6 of the second record
        if (fault == kIoError) {
            fail_reads(failing, failing + 1);
        } else {
            std::filesystem::resize_file(dir / "a.wua", failing + 100);
        }
        Bytes out(kRecordBytes);
        ASSERT_EQ(file->read(0, out.data(), out.size()), kRecordBytes);
        EXPECT_EQ(file->read(kRecordBytes, out.data(), out.size()), 6 * 65536u);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 6 * 65536,
                               data.begin() + static_cast<std::ptrdiff_t>(kRecordBytes)));
        fail_reads(~uint64_t{0}, 0);
        if (fault == kIoError) {
            EXPECT_EQ(file->read(kRecordBytes, out.data(), out.size()), kRecordBytes);
            EXPECT_TRUE(
                std::equal(out.begin(), out.end(), data.begin() + static_cast<std::ptrdiff_t>(kRecordBytes)));
        }
    }
}

TEST(IoFailure, HostileOffsetRecordsReadNothingPastTheEnd) {
    TempDir dir;
    WuaWriter w;
    w.add_file("f", random_bytes(40 * 65536, 3));  // three offset records
    Bytes wua = *w.build();
    const std::size_t records = static_cast<std::size_t>(section_offset(wua, kRecords));
    set_be(wua, records, uint64_t{1} << 40, 8);      // record 0: far past the end
    set_be(wua, records + 40, wua.size() - 100, 8);  // record 1: its end past the end
    // record 2: block 32 lies past the end; adding the raw blocks before block 39 would
    // wrap round to a place inside the file
    set_be(wua, records + 80, ~uint64_t{0} - 1000, 8);
    write_file(dir / "a.wua", wua);
    auto archive = WuaArchive::open(dir / "a.wua");
    ASSERT_TRUE(archive);
    auto file = archive->subtree("")->open("f");
    g_highest_offset = 0;
    Bytes out(65536);
    for (uint64_t block : {0, 5, 16, 17, 32, 39}) {
        EXPECT_EQ(file->read(block * 65536, out.data(), out.size()), 0u) << block;
    }
    EXPECT_LT(g_highest_offset.load(), wua.size());
}

TEST(IoFailure, HostFileReadStopsAtAFailedPiece) {
    TempDir dir;
    write_file(dir / "f", random_bytes(4096, 1));
    auto file = make_host_tree(dir.path())->open("f");
    fail_reads(0, 1);
    char buf[16];
    EXPECT_EQ(file->read(0, buf, 16), 0u);
    fail_reads(~uint64_t{0}, 0);
    EXPECT_EQ(file->read(0, buf, 16), 16u);
}

TEST(IoFailure, ReadLargerThanOneGiBIsIssuedInPieces) {
    TempDir dir;
    const uint64_t size = (uint64_t{1} << 30) + 16;
    {
        write_file(dir / "big", {});
        std::filesystem::resize_file(dir / "big", size);  // sparse: takes no disk space
    }
    auto file = make_host_tree(dir.path())->open("big");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), size);
    {
        std::lock_guard lock(g_calls_mutex);
        g_call_lengths.clear();
    }
    g_count_only = true;
    char sink[1];
    EXPECT_EQ(file->read(0, sink, size), size);  // counting mode copies nothing
    g_count_only = false;
    std::lock_guard lock(g_calls_mutex);
    EXPECT_EQ(g_call_lengths, (std::vector<uint64_t>{uint64_t{1} << 30, 16}));
}

}  // namespace
}  // namespace tnrx::fs
