/*
 * Checks how a host folder behaves as a tree: name lookup, listings, opening, and reads around the
 * end of a file, then the descriptor-level read helpers on their own. Each test builds its files
 * in its own temporary folder and looks at them through a tree or a HostFd. Files are written
 * straight to the host, so a tree learns of a later change only by looking again, which the
 * listing and size tests rely on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "fs/host_case.h"
#include "fs/wua_archive.h"

#include "fs/host_file_io.h"
#include "fs/tree.h"
#include "tests/fs/fs_fixtures.h"

namespace tnrx::fs {
namespace {

using test::Bytes;
using test::entry_names;
using test::TempDir;
using ::testing::UnorderedElementsAre;

// A FIFO among a dump's files is refused by the host tree's open and by the archive
// reader, at once. Should an open block, a watchdog opens the FIFO itself after a few
// seconds (which releases a blocked reader) and the test fails instead of hanging.
TEST(HostTree, FifosAreRefusedWithoutBlocking) {
    TempDir dir;
    const std::filesystem::path fifo = dir / "pipe.wua";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<bool> done{false}, blocked{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polling in short steps lets the thread end soon after done is set, so a passing run does
        // not wait out the five seconds.
        while (!done && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Repeats because more than one of the opens below could block, and each needs its own
        // release.
        while (!done) {
            blocked = true;
            // Opening for both reading and writing does not wait for a peer on Linux, and it
            // supplies the writer that a blocked read-only open is waiting for.
            int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // From here to the join only EXPECT is used: a failed ASSERT would return with the thread
    // still joinable, and its destructor would end the program.
    EXPECT_EQ(make_host_tree(dir.path())->open("pipe.wua"), nullptr);
    EXPECT_EQ(make_host_tree(dir.path())->open("PIPE.wua"), nullptr);
    EXPECT_FALSE(HostFd::open_read(fifo).valid());
    std::string error;
    EXPECT_EQ(WuaArchive::open(fifo, &error), nullptr);
    EXPECT_EQ(error, "cannot open the file");
    // Must come before the join, since the watchdog's second loop ends only on this flag.
    done = true;
    watchdog.join();
    EXPECT_FALSE(blocked) << "an open blocked on a FIFO";
}

// A miss lists the folder once for the case-insensitive fallback and keeps that listing:
// a file that appears behind Vanteo's back is not seen by a folded name (it is by its
// exact name), until a write of Vanteo's own drops the folder's listing.
TEST(HostTree, FoldedLookupsKeepTheFoldersListing) {
    TempDir dir;
    test::write_text(dir / "game/Data.bin", "d");
    auto tree = make_host_tree(dir / "game");
    // No exact name matches, so this lookup lists the folder. It has to run before Later.bin is
    // written, or the kept listing would already hold that name.
    ASSERT_TRUE(tree->stat("DATA.BIN"));
    EXPECT_FALSE(tree->stat("MISSING"));

    test::write_text(dir / "game/Later.bin", "l");
    EXPECT_FALSE(tree->stat("later.bin")) << "the kept listing answers";
    EXPECT_TRUE(tree->stat("Later.bin")) << "exact names are always looked at";

    forget_host_listings(dir / "game/Later.bin");
    EXPECT_TRUE(tree->stat("later.bin"));
    EXPECT_TRUE(tree->stat("data.BIN"));
}

TEST(HostTree, StatOfRootAndMissingFolder) {
    TempDir dir;
    auto st = make_host_tree(dir.path())->stat("");
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->is_dir);
    EXPECT_EQ(st->size, 0u);

    // A tree can be made over a folder that does not exist; its calls then answer as for a missing
    // path.
    auto missing = make_host_tree(dir / "nowhere");
    EXPECT_FALSE(missing->stat(""));
    EXPECT_TRUE(missing->list("").empty());
    EXPECT_EQ(missing->open("x"), nullptr);
}

TEST(HostTree, StatListAndOpenOfFilesAndFolders) {
    TempDir dir;
    test::write_text(dir / "code/app.xml", "hello");
    test::write_text(dir / "content/a.bin", "12345678");
    std::filesystem::create_directories(dir / "meta");
    auto tree = make_host_tree(dir.path());

    auto st = tree->stat("content/a.bin");
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->is_dir);
    EXPECT_EQ(st->size, 8u);
    EXPECT_TRUE(tree->stat("meta")->is_dir);
    EXPECT_FALSE(tree->stat("content/b.bin"));

    auto root = tree->list("");
    EXPECT_THAT(entry_names(root), UnorderedElementsAre("code", "content", "meta"));
    for (const auto& e : root) {
        EXPECT_TRUE(e.is_dir);
        EXPECT_EQ(e.size, 0u);
        EXPECT_EQ(e.layer, 0u);
    }
    auto content = tree->list("content");
    ASSERT_EQ(content.size(), 1u);
    EXPECT_FALSE(content[0].is_dir);
    EXPECT_EQ(content[0].size, 8u);

    EXPECT_TRUE(tree->list("code/app.xml").empty()) << "listing a file is no error";
    EXPECT_EQ(tree->open("code"), nullptr) << "a folder does not open";
    EXPECT_EQ(*tree->host_root(), dir.path());
}

TEST(HostTree, ReadsAtAndAcrossTheEnd) {
    TempDir dir;
    Bytes data = test::random_bytes(1000, 1);
    test::write_file(dir / "f.bin", data);
    auto file = make_host_tree(dir.path())->open("f.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 1000u);

    // The 0xEE fill shows whether a short read touches bytes beyond the count it returns.
    std::vector<uint8_t> buf(200, 0xEE);
    EXPECT_EQ(file->read(1000, buf.data(), 100), 0u);
    EXPECT_EQ(file->read(5000, buf.data(), 100), 0u);
    // Only bytes 997, 998 and 999 are left, so a request for 100 gives 3.
    ASSERT_EQ(file->read(997, buf.data(), 100), 3u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 3, data.begin() + 997));
    EXPECT_EQ(buf[3], 0xEE) << "nothing written past the bytes read";
    ASSERT_EQ(file->read(10, buf.data(), 200), 200u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + 10));
}

TEST(HostTree, SizeIsFixedAtOpen) {
    TempDir dir;
    test::write_text(dir / "grow.txt", "abcd");
    auto file = make_host_tree(dir.path())->open("grow.txt");
    ASSERT_TRUE(file);
    {
        // The inner scope closes the stream, so the added bytes are in the file before the read
        // below.
        std::ofstream more(dir / "grow.txt", std::ios::app);
        more << "efgh";
    }
    EXPECT_EQ(file->size(), 4u);
    char buf[8];
    EXPECT_EQ(file->read(4, buf, 4), 0u) << "no host read begins at the size taken at open";
}

TEST(HostTree, ReadAllOfEmptyMissingAndWholeFiles) {
    TempDir dir;
    test::write_text(dir / "empty", "");
    test::write_text(dir / "text", "contents");
    auto tree = make_host_tree(dir.path());
    // An empty file gives a present but empty result, which keeps it apart from a missing file,
    // where there is no result.
    auto empty = read_all(*tree, "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(read_all(*tree, "missing"));
    EXPECT_FALSE(read_all(*tree, "")) << "the root is a folder";
    auto text = read_all(*tree, "text");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), "contents");
}

TEST(HostTree, NamesMatchExactlyFirstThenIgnoringAsciiCase) {
    TempDir dir;
    test::write_text(dir / "Code/App.xml", "upper");
    test::write_text(dir / "twin/A.txt", "big");
    // The two names differ only in case, so this needs a host file system that tells case apart.
    // "A.txt" (0x41) sorts before "a.txt" (0x61), which decides the folded match below.
    test::write_text(dir / "twin/a.txt", "small");
    auto tree = make_host_tree(dir.path());

    auto read = [&](const char* path) { return test::tree_text(*tree, path); };
    EXPECT_EQ(read("code/app.xml"), "upper");
    EXPECT_EQ(read("CODE/APP.XML"), "upper");
    EXPECT_EQ(read("twin/a.txt"), "small") << "the exact name wins";
    EXPECT_EQ(read("twin/A.txt"), "big");
    EXPECT_EQ(read("TWIN/a.TXT"), "big") << "else the first match in byte order";
    EXPECT_TRUE(tree->stat("code")->is_dir);
    // The explicit length keeps the NUL and the x in the view. Cut at the NUL, the name would be
    // "Code", a folder that exists.
    EXPECT_FALSE(tree->stat(std::string_view("Code\0x", 6))) << "a NUL never reaches the host";
}

TEST(HostFileIo, ReadsInPiecesAndStopsAtTheLimit) {
    TempDir dir;
    Bytes data = test::random_bytes(100, 2);
    test::write_file(dir / "f", data);
    HostFd fd = HostFd::open_read(dir / "f");
    ASSERT_TRUE(fd.valid());
    Bytes out(100);
    // The arguments after the descriptor are limit, offset, buffer, count and piece size. Here 14
    // pieces of 7 bytes reach 98 and a last one brings 2.
    EXPECT_EQ(pread_upto(fd.get(), 100, 0, out.data(), 100, 7), 100u);
    EXPECT_EQ(out, data);
    EXPECT_EQ(pread_upto(fd.get(), 40, 30, out.data(), 100, 7), 14u)
        << "pieces begin at 30 and 37; none begins at or past the limit";
    EXPECT_EQ(pread_upto(fd.get(), 40, 30, out.data(), 100), 70u)
        << "a host read that begins before the limit may run past it";
    EXPECT_EQ(pread_upto(fd.get(), 40, 40, out.data(), 10, 7), 0u);

    EXPECT_TRUE(pread_exact(fd.get(), 90, out.data(), 10));
    EXPECT_FALSE(pread_exact(fd.get(), 95, out.data(), 10)) << "short is a failure";
    // The offset is 2^64 - 5, so adding the length of 10 wraps round to 5; the call must fail and
    // not pass for a range near the start.
    EXPECT_FALSE(pread_exact(fd.get(), ~uint64_t{0} - 4, out.data(), 10));
    EXPECT_FALSE(HostFd::open_read(dir.path()).file_size()) << "a folder has no file size";
}

}  // namespace
}  // namespace tnrx::fs
