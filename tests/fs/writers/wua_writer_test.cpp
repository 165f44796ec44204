// The .wua writer: what it refuses, how it lays out trees and blocks, and the packing
// tool (also on a disk that refuses the archive); everything read back through the reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "fs/writers/wua_writer.h"
#include "fs/wua_archive.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/write_faults.h"
#include "tests/fs/fs_fixtures.h"

namespace tnrx::fs {
namespace {

using namespace test;
using ::testing::ElementsAre;
namespace stdfs = std::filesystem;

// The two entries added first set up the clashes: a file cannot have children, and a folder cannot
// be replaced by a file. A refusal must also fill in the error text.
TEST(WuaWriter, RefusesPathsNoArchiveCanHold) {
    WuaWriter w;
    ASSERT_TRUE(w.add_text("a/file", "x"));
    ASSERT_TRUE(w.add_folder("a/dir"));
    const std::string long_name(32768, 'n');
    // The name with a NUL inside is given its length of 3, since a view built from the bare
    // literal would end at "a". The long name is one byte over the limit of 32,767, the largest
    // length that the two-byte prefix holds in its 15 bits.
    for (std::string_view bad :
         {std::string_view(""), std::string_view("/x"), std::string_view("x/"), std::string_view("a//b"),
          std::string_view("./x"), std::string_view("a/../b"), std::string_view("a\0b", 3),
          std::string_view("a/file/below"), std::string_view("a/dir"), std::string_view(long_name)}) {
        std::string error;
        EXPECT_FALSE(w.add_text(bad, "y", &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    std::string error;
    // The clash is refused the other way round too: an existing file does not become a folder.
    EXPECT_FALSE(w.add_folder("a/file", &error));
    EXPECT_TRUE(w.add_text(std::string(32767, 'n'), "longest name"));
}

// Adding t/z again replaces its contents but keeps its first place, so the listing is z, a, m and
// the text is "3". Adding the same folder twice leaves one entry.
TEST(WuaWriter, ReplacesFilesAndKeepsInsertionOrder) {
    TempDir dir;
    WuaWriter w;
    w.add_text("t/z", "1");
    w.add_text("t/a", "2");
    w.add_text("t/z", "3");
    w.add_folder("t/m");
    w.add_folder("t/m");
    ASSERT_TRUE(w.write(dir / "a.wua"));
    // The archive pointer is a temporary here, so the tree must itself keep alive whatever it
    // reads from.
    auto root = WuaArchive::open(dir / "a.wua")->subtree("");
    EXPECT_THAT(entry_names(root->list("t")), ElementsAre("z", "a", "m"));
    EXPECT_EQ(tree_text(*root, "t/z"), "3");
    EXPECT_TRUE(root->list("t/m").empty());
}

// The 200,004 bytes of data need four blocks of 65,536, so the comparison covers block boundaries
// as well as the index.
TEST(WuaWriter, WriteAndBuildGiveTheSameBytes) {
    TempDir dir;
    WuaWriter w;
    w.add_file("x/data", random_bytes(200000, 1));
    w.add_text("y", "text");
    ASSERT_TRUE(w.write(dir / "a.wua"));
    EXPECT_EQ(read_file(dir / "a.wua"), *w.build());
    // The writer does not create missing parent folders.
    EXPECT_FALSE(w.write(dir / "no/such/folder/a.wua"));
}

TEST(WuaWriter, RawModeStoresEveryBlockWhole) {
    WuaWriter w({WuaWriteOptions::Blocks::kRaw});
    w.add_text("f", std::string(70000, 'z'));
    Bytes wua = *w.build();
    // 70,000 bytes take two blocks, and the second is padded to full length: 131,072 bytes stored.
    EXPECT_EQ(section_size(wua, kData), 2u * 65536);
    // A record is 40 bytes: 8 for the base offset, then sixteen 2-byte block sizes. Each size is
    // stored less one, so 0xFFFF means a whole block of 65,536.
    std::size_t rec = static_cast<std::size_t>(section_offset(wua, kRecords));
    EXPECT_EQ(get_be(wua, rec + 8, 2), 0xFFFFu);
    EXPECT_EQ(get_be(wua, rec + 10, 2), 0xFFFFu);
    TempDir dir;
    write_file(dir / "raw.wua", wua);
    EXPECT_EQ(tree_text(*WuaArchive::open(dir / "raw.wua")->subtree(""), "f"), std::string(70000, 'z'));
}

// z.bin is created before a.bin, so creation order cannot pass for name order. Sorting applies
// within one call only: "again" comes from the second call and therefore follows "empty" in the
// root. A folder without files still gets its entry.
TEST(WuaWriter, HostFoldersAreAddedInNameOrder) {
    TempDir dir;
    write_text(dir / "src/b/z.bin", "zz");
    write_text(dir / "src/b/a.bin", "aa");
    write_text(dir / "src/a.txt", "top");
    stdfs::create_directories(dir / "src/empty");
    WuaWriter w;
    ASSERT_TRUE(w.add_host_folder("", dir / "src"));
    ASSERT_TRUE(w.add_host_folder("again/here", dir / "src/b"));
    ASSERT_TRUE(w.write(dir / "a.wua"));
    auto root = WuaArchive::open(dir / "a.wua")->subtree("");
    EXPECT_THAT(entry_names(root->list("")), ElementsAre("a.txt", "b", "empty", "again"));
    EXPECT_THAT(entry_names(root->list("b")), ElementsAre("a.bin", "z.bin"));
    EXPECT_EQ(tree_text(*root, "again/here/z.bin"), "zz");
    EXPECT_FALSE(w.add_host_folder("", dir / "missing"));
}

TEST(WuaWriter, LinksBackUpTheChainAreRefused) {
    TempDir dir;
    write_text(dir / "src/a/file", "x");
    // The link leads from src/a back to src, so a walk that followed it would descend through
    // a/loop/a/loop without end.
    stdfs::create_directory_symlink(dir / "src", dir / "src/a/loop");
    WuaWriter w;
    std::string error;
    EXPECT_FALSE(w.add_host_folder("", dir / "src", &error));
    EXPECT_THAT(error, ::testing::HasSubstr("links back"));
}

TEST(WuaPack, PacksAFolderIntoAnArchive) {
    TempDir dir;
    write_text(dir / "dump/base/code/app.xml", "<title_id>1</title_id>");
    write_file(dir / "dump/base/content/big.bin", random_bytes(300000, 3));
    // The command goes through a shell, and the single quotes keep a path with spaces as one
    // argument.
    std::string cmd = std::string(TNRX_WUA_PACK) + " '" + (dir / "dump").string() + "' '" +
                      (dir / "out.wua").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string error;
    auto archive = WuaArchive::open(dir / "out.wua", &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(*read_all(*archive->subtree("base"), "content/big.bin"), random_bytes(300000, 3));
    // Called without arguments, and below with a source that does not exist, the tool must fail;
    // its messages are kept out of the test output.
    std::string usage = std::string(TNRX_WUA_PACK) + " 2>/dev/null";
    EXPECT_NE(std::system(usage.c_str()), 0);
    std::string missing = std::string(TNRX_WUA_PACK) + " '" + (dir / "none").string() + "' '" +
                          (dir / "x.wua").string() + "' 2>/dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
}

// The tool on a disk that refuses the archive: one line with the path and the reason, a
// failure code, and the folder as it was (an old archive byte for byte, no partial one).
TEST(WuaPack, AnArchiveThatCannotBeWrittenIsToldAndLeavesNothing) {
    if (!alone_in_process()) return;
    TempDir source;
    // Larger than a full disk's last free bytes, so that the stream fails half-way.
    write_file(source / "dump/base/content/big.bin", random_bytes(300000, 5));
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        TempDir tmp;
        WriteFaultFolder folder;
        // GTEST_SKIP returns from the whole test, so a fault that cannot be set up also drops the
        // cases after it.
        if (!folder.prepare(fault.fault, tmp.path(), {{"out.wua", "an old archive"}}))
            GTEST_SKIP() << "no mount namespace here";
        const RunResult r =
            run(TNRX_WUA_PACK, {(source / "dump").string(), folder.target("out.wua").string()}, tmp);
        EXPECT_EQ(r.code, 1);
        // The whole of stderr is compared, so a second message would fail the case as surely as a
        // wrong reason.
        EXPECT_EQ(r.err, "tnrx_wua_pack: cannot write " + folder.reason("out.wua", false) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

// A source that cannot be read stops the archive with its own reason; an old archive of
// that name stays as it was.
TEST(WuaWriter, ASourceThatCannotBeReadLeavesTheOldArchive) {
    TempDir dir;
    write_text(dir / "out.wua", "an old archive");
    WuaWriter w;
    // Adding succeeds although gone.bin does not exist: a host file is not read until write, which
    // is where the error appears.
    ASSERT_TRUE(w.add_host_file("gone.bin", dir / "gone.bin"));
    std::string error;
    EXPECT_FALSE(w.write(dir / "out.wua", &error));
    EXPECT_EQ(error, "cannot read " + (dir / "gone.bin").string());
    const std::string old = "an old archive";
    EXPECT_EQ(read_file(dir / "out.wua"), Bytes(old.begin(), old.end()));
    // One entry in the folder means that out.wua is alone there; a partial archive left under
    // another name would make it two.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tnrx::fs
