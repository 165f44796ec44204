// The title file system over an archive base and a folder update (the usual pairing),
// guest path normal forms, mount choice, and host paths of the writable save mount.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fs/guest_path.h"
#include "fs/overlay_fs.h"
#include "fs/title_fs.h"
#include "fs/writers/wua_writer.h"
#include "fs/wua_archive.h"
#include "tests/fs/fs_fixtures.h"

namespace tnrx::fs {
namespace {

using namespace test;
using ::testing::ElementsAre;
namespace stdfs = std::filesystem;

std::string read_text(const OverlayFs& fs, std::string_view path) {
    auto file = fs.open(path);
    if (!file) return "<none>";
    std::string out(file->size(), '\0');
    // Cuts the text to the bytes really read, so a short read shows up as shorter text and not as
    // trailing NULs.
    out.resize(file->read(0, out.data(), out.size()));
    return out;
}

// Base in a .wua archive, update as a host folder, save folder empty.
class TitleFs : public ::testing::Test {
protected:
    void SetUp() override {
        WuaWriter w;
        w.add_text("base/code/app.xml", "base app");
        w.add_text("base/code/base_only.bin", "base only");
        w.add_text("base/content/x/b", "bb");
        w.add_text("base/content/x/c", "base c");
        w.add_text("base/content/a", "base a");
        w.add_text("base/content/shadow/inner", "i");
        ASSERT_TRUE(w.write(dir / "base.wua"));
        // The archive pointer is a temporary that is gone after this statement, so the subtree has
        // to keep what it needs from the archive by itself. Paths in it start below "base", as in
        // "code/app.xml".
        base = WuaArchive::open(dir / "base.wua")->subtree("base");
        write_text(dir / "update/code/app.xml", "update app");
        write_text(dir / "update/content/x/a", "aa");
        write_text(dir / "update/content/x/c", "update c");
        write_text(dir / "update/content/shadow", "a file hides the base's folder");
        update = make_host_tree(dir / "update");
        stdfs::create_directories(dir / "save");
        // The update is passed second but becomes layer 0, the one looked at first; the base is
        // layer 1.
        fs = make_title_fs(base, update, dir / "save");
    }
    // Declared first and so destroyed last, after the trees and the file system that use the
    // folder.
    TempDir dir;
    std::shared_ptr<Tree> base, update;
    OverlayFs fs;
};

TEST_F(TitleFs, UpdateHidesBaseAndBaseFillsIn) {
    EXPECT_EQ(read_text(fs, "/vol/code/app.xml"), "update app");
    EXPECT_EQ(read_text(fs, "/vol/code/base_only.bin"), "base only");
    EXPECT_EQ(read_text(fs, "/vol/content/a"), "base a");
    EXPECT_EQ(read_text(fs, "/vol/code/BASE_ONLY.BIN"), "base only")
        << "archive lookups below the mount point ignore ASCII case";
    EXPECT_EQ(fs.open("/vol/content/x"), nullptr) << "a folder does not open";
    EXPECT_EQ(fs.open("/vol/content/missing"), nullptr);

    auto shadow = fs.stat("/vol/content/shadow");
    ASSERT_TRUE(shadow);
    EXPECT_FALSE(shadow->is_dir) << "the earlier layer's file hides the later folder";
}

TEST_F(TitleFs, MergedListingCarriesItsLayers) {
    // The update holds a and c, the base b and c. The merge lists c once, from layer 0, and its
    // size of 8 is that of "update c"; the base's text has 6 bytes.
    auto entries = fs.list("/vol/content/x");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].layer, 0u);
    EXPECT_EQ(entries[1].name, "b");
    EXPECT_EQ(entries[1].layer, 1u);
    EXPECT_EQ(entries[2].name, "c");
    EXPECT_EQ(entries[2].layer, 0u) << "the update's c wins";
    EXPECT_EQ(entries[2].size, 8u);

    auto root = fs.list("/vol/content");
    std::vector<std::string> names;
    for (const auto& e : root) names.emplace_back(e.name);
    // Both layers have x and shadow, yet each name is listed once. ElementsAre also checks the
    // order, which is sorted across layers and not layer by layer.
    EXPECT_THAT(names, ElementsAre("a", "shadow", "x"));
    EXPECT_TRUE(fs.stat("/vol/content")->is_dir);
    EXPECT_TRUE(fs.list("/vol/content/a").empty());
    EXPECT_TRUE(fs.list("/vol/nothing").empty());
}

// Names differing only in case are different names; UTF-8 bytes above 0x7F sort after
// ASCII.
TEST(OverlayList, MergesByExactNameInByteOrder) {
    TempDir dir;
    write_text(dir / "one/B", "1");
    write_text(dir / "one/\xC3\xA9", "1");
    write_text(dir / "two/b", "2");
    write_text(dir / "two/z", "2");
    write_text(dir / "two/B", "2");
    OverlayFs fs;
    fs.mount("/m", {make_host_tree(dir / "one"), make_host_tree(dir / "two")});
    std::vector<std::pair<std::string, uint64_t>> got;
    for (const TreeEntry& e : fs.list("/m")) got.emplace_back(e.name, e.layer);
    // B (0x42), b (0x62), z (0x7A) and then 0xC3 is the order of unsigned bytes; a comparison of
    // signed chars would put 0xC3 first. B is in both folders and comes from layer 0.
    EXPECT_THAT(got, ElementsAre(std::make_pair("B", 0u), std::make_pair("b", 1u), std::make_pair("z", 1u),
                                 std::make_pair("\xC3\xA9", 0u)));
}

TEST_F(TitleFs, PathsNormaliseBeforeTheyReachATree) {
    EXPECT_EQ(read_text(fs, "/vol/code/../content/a"), "base a");
    EXPECT_EQ(read_text(fs, "vol//content/./x/../a"), "base a");
    EXPECT_EQ(read_text(fs, "\\vol\\content\\x\\b"), "bb");
    // The second ".." climbs above the root, which makes the whole path invalid; it is not clamped
    // to "/x".
    EXPECT_EQ(fs.open("/vol/../../x"), nullptr);
    EXPECT_FALSE(fs.stat("/VOL/CODE/app.xml")) << "mount points match case-sensitively";
}

TEST(OverlayResolve, MountChoiceAndRest) {
    // The mounts keep the order in which they are added, and the cases below refer to them by that
    // index. The longest matching point wins, not the first added: "/vol/content/deep/x" goes to
    // mount 2 although mount 0 matches too.
    OverlayFs fs;
    fs.mount("/vol/content", {});
    fs.mount("/vol/content/", {});  // same point, added later: never chosen
    fs.mount("vol/content/deep", {});
    // The empty point is the root, which takes valid paths that no longer point matches.
    // "/vol/contents/x" lands here because points match whole components, not string prefixes.
    fs.mount("", {});
    fs.mount_host("/vol/save", "/nonexistent");
    struct Case {
        const char* path;
        int mount;  // index in mounts(), -1 for none
        const char* rest;
    };
    const Case cases[] = {
        {"/vol/content/a/b", 0, "a/b"},
        {"/vol/content", 0, ""},
        {"/vol/content/deep/x", 2, "x"},
        {"/vol/contents/x", 3, "vol/contents/x"},
        {"\\vol\\save\\x", 4, "x"},
        {"/vol/code/../save/./y", 4, "y"},
        {"/", 3, ""},
        {"/..", -1, ""},
        {"/vol/../../x", -1, ""},
    };
    for (const Case& c : cases) {
        auto r = fs.resolve(c.path);
        if (c.mount < 0) {
            EXPECT_FALSE(r) << c.path;
            continue;
        }
        ASSERT_TRUE(r) << c.path;
        // Compares addresses, since mounts 0 and 1 stand for the same point and only the address
        // tells which one was chosen. The second half of the result is the path below the mount
        // point, without a leading slash.
        EXPECT_EQ(r->first, &fs.mounts()[c.mount]) << c.path;
        EXPECT_EQ(r->second, c.rest) << c.path;
    }
    EXPECT_TRUE(fs.mounts()[0].layers.empty());
    EXPECT_FALSE(fs.stat("/vol/content/a")) << "a mount without layers finds nothing";
}

TEST(GuestPath, NormalFormsAndClimbingAboveTheRoot) {
    EXPECT_EQ(normalize_guest_path("vol//content/./a/../b"), "/vol/content/b");
    EXPECT_EQ(normalize_guest_path("\\vol\\save\\"), "/vol/save");
    // The root's normal form is the empty string, so a path that climbs back exactly to the root
    // differs from one that goes above it.
    EXPECT_EQ(normalize_guest_path("/a/.."), "");
    EXPECT_EQ(normalize_guest_path("/.."), "/..") << "invalid paths come back unchanged";
    EXPECT_FALSE(split_guest_path("a/../.."));
    EXPECT_THAT(*split_guest_path("/a/./b//c/"), ElementsAre("a", "b", "c"));
}

TEST(TitleFsLayers, DumpWithoutUpdateHasOneLayer) {
    TempDir dir;
    write_text(dir / "base/code/app.xml", "base");
    // A null update adds no layer, so the base becomes layer 0. The save mount is there even with
    // an empty save path, which is why three mounts are expected.
    auto fs = make_title_fs(make_host_tree(dir / "base"), nullptr, {});
    ASSERT_EQ(fs.mounts().size(), 3u);
    EXPECT_EQ(fs.mounts()[0].point, "/vol/content");
    EXPECT_EQ(fs.mounts()[0].layers.size(), 1u);
    EXPECT_EQ(fs.mounts()[1].point, "/vol/code");
    EXPECT_EQ(fs.mounts()[1].layers.size(), 1u);
    EXPECT_EQ(fs.mounts()[1].layers[0]->host_root(), nullptr) << "sub-folder views have none";
    EXPECT_TRUE(fs.mounts()[2].writable);
    EXPECT_EQ(read_text(fs, "/vol/code/app.xml"), "base");
}

TEST_F(TitleFs, HostPathCreatesParentFoldersOfSavePaths) {
    // The mount point itself names no file below the save folder, so it gets no host path, with or
    // without the trailing slash.
    EXPECT_FALSE(fs.host_path("/vol/save"));
    EXPECT_FALSE(fs.host_path("/vol/save/"));
    EXPECT_FALSE(fs.host_path("/vol/code/app.xml")) << "read-only mount";
    // The path is normalised before the mount is chosen, so this is /vol/code/x on a read-only
    // mount and not a way out of the save folder.
    EXPECT_FALSE(fs.host_path("/vol/save/../code/x"));

    // Neither a nor b exists yet; asking for the path makes both.
    auto p = fs.host_path("/vol/save/a/b/c.dat");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, dir / "save/a/b/c.dat");
    EXPECT_TRUE(stdfs::is_directory(dir / "save/a"));
    EXPECT_TRUE(stdfs::is_directory(dir / "save/a/b"));
    EXPECT_FALSE(stdfs::exists(*p)) << "the file itself is not made";

    write_text(dir / "save/file", "x");
    EXPECT_FALSE(fs.host_path("/vol/save/file/y")) << "a component exists as a file";
    // The length of 15 covers the whole literal, NUL included; without it the view would end after
    // "n".
    EXPECT_FALSE(fs.host_path(std::string_view("/vol/save/n\0x/y", 15)))
        << "a NUL would cut the host path short";

    stdfs::create_directories(dir / "save/80000001");
    // No Slot.bin exists yet, so the result keeps the spelling asked for. Once the file is
    // written, the same request in another case returns the spelling on disk, so the order of
    // these steps matters.
    EXPECT_EQ(*fs.host_path("/vol/save/80000001/Slot.bin"), dir / "save/80000001/Slot.bin");
    write_text(dir / "save/80000001/Slot.bin", "s");
    EXPECT_EQ(*fs.host_path("/vol/save/80000001/slot.BIN"), dir / "save/80000001/Slot.bin")
        << "an existing save file is found whatever the case";
    EXPECT_EQ(read_text(fs, "/vol/save/80000001/SLOT.bin"), "s");
}

}  // namespace
}  // namespace tnrx::fs
