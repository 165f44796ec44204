// Reading archives: lookups, listings, block reads across raw and zstd blocks, the
// per-thread block cache and concurrent readers (also built with ThreadSanitizer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fs/writers/wua_writer.h"
#include "fs/wua_archive.h"
#include "tests/fs/fs_fixtures.h"

namespace tnrx::fs {
namespace {

using namespace test;
using ::testing::ElementsAre;

std::shared_ptr<WuaArchive> write_and_open(const TempDir& dir, const WuaWriter& w,
                                           const char* name = "a.wua") {
    std::string error;
    EXPECT_TRUE(w.write(dir / name, &error)) << error;
    auto archive = WuaArchive::open(dir / name, &error);
    EXPECT_TRUE(archive) << error;
    return archive;
}

// Stored size code of block `block` in the image's offset records.
uint16_t block_code(const Bytes& wua, std::size_t block) {
    std::size_t rec = static_cast<std::size_t>(section_offset(wua, kRecords)) + 40 * (block / 16);
    return static_cast<uint16_t>(get_be(wua, rec + 8 + 2 * (block % 16), 2));
}

TEST(WuaArchiveLookup, PathsFoldCaseSkipEmptyComponentsAndStopAtFiles) {
    TempDir dir;
    WuaWriter w;
    w.add_text("code/app.xml", "app");
    w.add_folder("content/empty");
    auto archive = write_and_open(dir, w);
    auto root = archive->subtree("");
    ASSERT_TRUE(root);
    struct Case {
        const char* path;
        bool found;
    };
    for (Case c : {Case{"code/app.xml", true}, Case{"Code/App.XML", true}, Case{"//code//app.xml", true},
                   Case{"code/app.xml/", true}, Case{"code/app.xml/x", false}, Case{"code/app.xm", false},
                   Case{"code/./app.xml", false}, Case{"", true}, Case{"CONTENT/EMPTY", true}}) {
        EXPECT_EQ(root->stat(c.path).has_value(), c.found) << c.path;
    }
    EXPECT_EQ(tree_text(*root, "CODE/APP.XML"), "app");
    EXPECT_EQ(root->stat("code/app.xml")->size, 3u);
    EXPECT_TRUE(root->stat("content")->is_dir);
    EXPECT_EQ(root->open("code"), nullptr) << "a folder does not open";
    EXPECT_TRUE(root->list("code/app.xml").empty());
    EXPECT_TRUE(root->list("content/empty").empty());
    EXPECT_EQ(root->host_root(), nullptr);
}

TEST(WuaArchiveLookup, SubtreesOfFoldersFilesAndTheRoot) {
    TempDir dir;
    WuaWriter w;
    w.add_text("title/code/app.xml", "x");
    auto archive = write_and_open(dir, w);
    EXPECT_EQ(archive->subtree("title/code/app.xml"), nullptr);
    EXPECT_EQ(archive->subtree("nothing"), nullptr);
    auto title = archive->subtree("TITLE");
    ASSERT_TRUE(title);
    EXPECT_EQ(tree_text(*title, "code/app.xml"), "x");
    EXPECT_THAT(entry_names(archive->subtree("")->list("")), ElementsAre("title"));
}

TEST(WuaArchiveLookup, CaseTwinsAndListingKeepStoredOrder) {
    TempDir dir;
    WuaWriter w;
    w.add_text("dir/zeta", "z");
    w.add_text("dir/Data", "first");
    w.add_text("dir/data", "second");
    w.add_folder("dir/alpha");
    auto root = write_and_open(dir, w)->subtree("");
    auto listed = root->list("dir");
    EXPECT_THAT(entry_names(listed), ElementsAre("zeta", "Data", "data", "alpha"));
    EXPECT_TRUE(listed[3].is_dir);
    EXPECT_EQ(listed[1].size, 5u);
    EXPECT_EQ(tree_text(*root, "dir/data"), "first") << "the first twin in stored order wins";
    EXPECT_EQ(tree_text(*root, "dir/DATA"), "first");
}

TEST(WuaArchiveRead, ReadSpansARawAndACompressedBlock) {
    TempDir dir;
    Bytes data = random_bytes(65536, 3);  // incompressible: stored raw
    data.resize(2 * 65536, 0x11);         // compresses well
    WuaWriter w;
    w.add_file("f", data);
    ASSERT_TRUE(w.write(dir / "a.wua"));
    Bytes wua = read_file(dir / "a.wua");
    ASSERT_EQ(block_code(wua, 0), 0xFFFF) << "block 0 raw";
    ASSERT_LT(block_code(wua, 1), 0xFFFF) << "block 1 zstd";

    auto file = WuaArchive::open(dir / "a.wua")->subtree("")->open("f");
    ASSERT_TRUE(file);
    Bytes out(200);
    ASSERT_EQ(file->read(65536 - 100, out.data(), 200), 200u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 65536 - 100));
    // Back into the raw block after the compressed one was cached.
    ASSERT_EQ(file->read(10, out.data(), 200), 200u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 10));
}

TEST(WuaArchiveRead, EndsOfFilesAndWholeFilesAcrossRecords) {
    TempDir dir;
    Bytes big = random_bytes(20 * 65536 + 123, 4);  // two offset records
    for (std::size_t i = 0; i < big.size(); i += 3 * 65536) {
        std::fill(big.begin() + static_cast<std::ptrdiff_t>(i),
                  big.begin() + static_cast<std::ptrdiff_t>(std::min(big.size(), i + 65536)), 0x5A);
    }
    WuaWriter w;
    w.add_text("small", "hello");
    w.add_file("big", big);
    auto root = write_and_open(dir, w)->subtree("");
    auto small = root->open("small");
    char buf[16] = {};
    EXPECT_EQ(small->read(5, buf, 1), 0u);
    EXPECT_EQ(small->read(99, buf, 1), 0u);
    EXPECT_EQ(small->read(2, buf, 16), 3u);
    EXPECT_EQ(std::string(buf, 3), "llo");
    EXPECT_EQ(small->read(0, buf, 0), 0u);
    auto whole = read_all(*root, "big");
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, big);
    // Whole-block runs go straight into the buffer, parts of blocks through the cache, in
    // every mix: within a record, across the record boundary, from inside a block.
    auto file = root->open("big");
    const std::pair<uint64_t, uint64_t> reads[] = {{0, 65536},
                                                   {65536, 3 * 65536},
                                                   {14 * 65536, 4 * 65536},
                                                   {100, 5 * 65536},
                                                   {3 * 65536 - 1, 2 * 65536 + 2},
                                                   {16 * 65536, 4 * 65536 + 123},
                                                   {19 * 65536 + 5, 65536}};
    for (const auto& [offset, length] : reads) {
        Bytes out(length, 0xEE);
        const uint64_t expected = std::min<uint64_t>(length, big.size() - offset);
        ASSERT_EQ(file->read(offset, out.data(), length), expected) << offset;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected),
                               big.begin() + static_cast<std::ptrdiff_t>(offset)))
            << offset << " " << length;
    }
}

TEST(WuaArchiveRead, ShortCompressedBlockReadsAsItsBytesThenZeros) {
    TempDir dir;
    WuaWriter w;
    w.add_text("f", std::string(1000, 'q'));
    auto archive = write_and_open(dir, w);
    std::vector<uint8_t> block(10, 0xAA);
    ASSERT_TRUE(archive->read_block(0, block));
    ASSERT_EQ(block.size(), 65536u);
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 1000, [](auto b) { return b == 'q'; }));
    EXPECT_TRUE(std::all_of(block.begin() + 1000, block.end(), [](auto b) { return b == 0; }));
    EXPECT_FALSE(archive->read_block(16, block)) << "no offset record for block 16";
    EXPECT_FALSE(archive->read_block(~uint64_t{0}, block));
}

// The image of an archive holding the file "f" of three blocks, each byte its block's
// number plus one.
Bytes three_block_archive(const TempDir& dir) {
    Bytes data(3 * 65536, 0);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 65536 + 1);
    WuaWriter w;
    w.add_file("f", data);
    EXPECT_TRUE(w.write(dir / "a.wua"));
    return read_file(dir / "a.wua");
}

TEST(WuaArchiveRead, DamagedFrameEndsTheReadShortAndLeavesNoBlockCached) {
    TempDir dir;
    Bytes wua = three_block_archive(dir);
    ASSERT_LT(block_code(wua, 1), 0xFFFF);
    std::size_t block1 = block_code(wua, 0) + 1u;
    for (std::size_t i = 0; i < 8; ++i) wua[block1 + i] ^= 0xFF;  // break its frame header
    write_file(dir / "bad.wua", wua);

    auto file = WuaArchive::open(dir / "bad.wua")->subtree("")->open("f");
    Bytes out(3 * 65536);
    EXPECT_EQ(file->read(0, out.data(), out.size()), 65536u);
    EXPECT_EQ(file->read(65536, out.data(), 10), 0u) << "the damaged block is not served";
    ASSERT_EQ(file->read(2 * 65536, out.data(), 10), 10u);
    EXPECT_EQ(out[0], 3);
}

// The three blocks come in one grouped host read, whose range the third block's stored
// size carries past the archive's end: the two good blocks still arrive, then the count
// comes short.
TEST(WuaArchiveRead, BlockPastTheEndEndsAGroupedReadAfterTheGoodBlocks) {
    TempDir dir;
    Bytes wua = three_block_archive(dir);
    ASSERT_LT(block_code(wua, 0) + block_code(wua, 1) + 2u + 65535u, 256u * 1024) << "one group";
    ASSERT_LT(wua.size(), 65535u);
    set_be(wua, static_cast<std::size_t>(section_offset(wua, kRecords)) + 8 + 2 * 2, 0xFFFE, 2);
    write_file(dir / "bad.wua", wua);

    auto file = WuaArchive::open(dir / "bad.wua")->subtree("")->open("f");
    Bytes out(3 * 65536);
    ASSERT_EQ(file->read(0, out.data(), out.size()), 131072u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[131071], 2);
    ASSERT_EQ(file->read(100, out.data(), out.size()), 130972u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[130971], 2);
    EXPECT_EQ(file->read(2 * 65536, out.data(), 10), 0u);
}

// Two archives with the same layout and different bytes: alternating reads, and a later
// archive possibly at a freed one's address, always see their own blocks.
TEST(WuaArchiveRead, BlockCacheNeverServesAnotherArchivesBlock) {
    TempDir dir;
    auto make = [&](const char* name, uint8_t fill) {
        WuaWriter w;
        w.add_file("f", Bytes(5000, fill));
        EXPECT_TRUE(w.write(dir / name));
        return WuaArchive::open(dir / name);
    };
    auto first_byte = [](const std::shared_ptr<WuaArchive>& a) {
        uint8_t b = 0;
        a->subtree("")->open("f")->read(100, &b, 1);
        return b;
    };
    auto a = make("a.wua", 0xA1);
    auto b = make("b.wua", 0xB2);
    EXPECT_EQ(first_byte(a), 0xA1);
    EXPECT_EQ(first_byte(b), 0xB2);
    EXPECT_EQ(first_byte(a), 0xA1);
    EXPECT_NE(a->identity(), b->identity());

    for (int round = 0; round < 4; ++round) {
        uint8_t fill = static_cast<uint8_t>(0x10 + round);
        auto c = make(round % 2 ? "c.wua" : "d.wua", fill);
        EXPECT_EQ(first_byte(c), fill) << "round " << round;
    }
}

TEST(WuaArchiveRead, ThreadsReadIndependently) {
    TempDir dir;
    Bytes data = random_bytes(12 * 65536, 5);
    for (std::size_t i = 0; i < data.size(); i += 2) data[i] = 0;  // half compressible
    WuaWriter w;
    w.add_file("f", data);
    auto archive = write_and_open(dir, w);
    auto tree = archive->subtree("");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            auto file = tree->open("f");
            Bytes buf(3000);
            for (int i = 0; i < 300; ++i) {
                uint64_t at = (static_cast<uint64_t>(i) * 7919 + t * 65536) % (data.size() - 3000);
                if (file->read(at, buf.data(), buf.size()) != buf.size() ||
                    !std::equal(buf.begin(), buf.end(), data.begin() + static_cast<std::ptrdiff_t>(at))) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_THAT(mismatches, ::testing::Each(0));
}

// Readers going front to back, in whole records and in single blocks, while other threads
// open and close archives of the same file.
TEST(WuaArchiveRead, FrontToBackReadersWhileArchivesClose) {
    TempDir dir;
    Bytes data = random_bytes(3 * 16 * 65536 + 1000, 8);
    for (std::size_t i = 0; i < data.size(); i += 3) data[i] = 0;  // compressible
    WuaWriter w;
    w.add_file("f", data);
    auto shared = write_and_open(dir, w);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Bytes buf(t % 2 ? 65536 : 16 * 65536);  // one block or one record per read
            for (int round = 0; round < 6; ++round) {
                auto archive = t < 2 ? shared : WuaArchive::open(dir / "a.wua");
                auto file = archive->subtree("")->open("f");
                archive.reset();  // the file keeps it open
                for (uint64_t at = 0; at < data.size(); at += buf.size()) {
                    const uint64_t n = std::min<uint64_t>(buf.size(), data.size() - at);
                    if (file->read(at, buf.data(), buf.size()) != n ||
                        !std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n),
                                    data.begin() + static_cast<std::ptrdiff_t>(at))) {
                        ++mismatches[t];
                    }
                    // Some close halfway through.
                    if (round % 2 && at >= 16 * 65536) break;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_THAT(mismatches, ::testing::Each(0));
}

// A thread-local object made before the thread's first archive read ends after the
// reader's own per-thread state; its destructor still reads the archive front to back.
struct ReadsAtThreadExit {
    std::unique_ptr<FileReader> file;
    Bytes* out = nullptr;
    uint64_t* got = nullptr;
    ~ReadsAtThreadExit() {
        if (file) *got = file->read(0, out->data(), out->size());
    }
};
thread_local ReadsAtThreadExit t_reads_at_exit;

TEST(WuaArchiveRead, ThreadLocalDestructorsReadAfterTheReadersStateEnded) {
    TempDir dir;
    Bytes data = random_bytes(3 * 16 * 65536 + 300, 17);
    for (std::size_t i = 65536; i < 40 * 65536; ++i) data[i] = static_cast<uint8_t>(i / 7);
    WuaWriter w;
    w.add_file("f", data);
    auto archive = write_and_open(dir, w);
    Bytes out(data.size());
    uint64_t got = 0;
    std::thread([&] {
        ReadsAtThreadExit& r = t_reads_at_exit;  // made before the reader's state
        r.file = archive->subtree("")->open("f");
        r.out = &out;
        r.got = &got;
        Bytes first(16 * 65536 + 10);  // makes the reader's state
        EXPECT_EQ(r.file->read(0, first.data(), first.size()), first.size());
    }).join();
    EXPECT_EQ(got, data.size());
    EXPECT_TRUE(out == data);
}

TEST(WuaArchiveNames, NamesNoPathCanAddressAreNotListed) {
    // Names patched in place (same lengths) into what no writer would store.
    TempDir dir;
    WuaWriter w;
    w.add_text("ok", "1");
    w.add_text("xx", "2");
    w.add_text("aQb", "3");
    w.add_text("nQl", "4");
    w.add_text("titleQ/code/app.xml", "<title_id>1</title_id>");
    Bytes wua = *w.build();
    auto patch = [&](std::string_view from, std::string_view to) {
        std::size_t names = static_cast<std::size_t>(section_offset(wua, kNames));
        std::string table(wua.begin() + static_cast<std::ptrdiff_t>(names),
                          wua.begin() + static_cast<std::ptrdiff_t>(names + section_size(wua, kNames)));
        std::size_t at = table.find(from);
        ASSERT_NE(at, std::string::npos);
        std::copy(to.begin(), to.end(), wua.begin() + static_cast<std::ptrdiff_t>(names + at));
    };
    patch("xx", "..");
    patch("aQb", "a/b");
    patch("nQl", std::string_view("n\0l", 3));
    patch("titleQ", "title\\");
    write_file(dir / "n.wua", wua);
    std::string error;
    auto archive = WuaArchive::open(dir / "n.wua", &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_THAT(entry_names(archive->subtree("")->list("")), ElementsAre("ok"));
    EXPECT_FALSE(archive->subtree("")->stat("a/b"));
    EXPECT_EQ(archive->subtree("a"), nullptr);
}

}  // namespace
}  // namespace tnrx::fs
