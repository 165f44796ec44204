// The scan for title folders: what counts as a title folder, its depth and its budget.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "fs/game_image.h"
#include "tests/fs/dump_fixtures.h"
#include "tests/fixtures/thread_cpu_clock.h"

namespace tnrx::fs {
namespace {

using namespace test;
namespace stdfs = std::filesystem;

std::vector<TitleInfo> scan(const stdfs::path& folder) {
    std::string message;
    auto titles = inspect_dump_path(folder, &message);
    EXPECT_TRUE(titles) << message;
    return titles ? *titles : std::vector<TitleInfo>{};
}

void fill_with_files(const stdfs::path& folder, int count) {
    stdfs::create_directories(folder);
    for (int i = 0; i < count; ++i) write_text(folder / ("f" + std::to_string(i)), "");
}

TEST(TitleFolder, NeedsACodeFolderAndOneMetadataFile) {
    TempDir dir;
    write_text(dir / "app/code/app.xml", "x");
    write_text(dir / "meta_only/meta/meta.xml", "x");
    stdfs::create_directories(dir / "meta_only/code");
    write_text(dir / "code_file/code", "a file, not a folder");
    write_text(dir / "code_file/meta/meta.xml", "x");
    stdfs::create_directories(dir / "no_meta/code");
    stdfs::create_directories(dir / "xml_folder/code/app.xml");
    EXPECT_TRUE(is_title_folder(dir / "app"));
    EXPECT_TRUE(is_title_folder(dir / "meta_only"));
    EXPECT_FALSE(is_title_folder(dir / "code_file"));
    EXPECT_FALSE(is_title_folder(dir / "no_meta"));
    EXPECT_FALSE(is_title_folder(dir / "xml_folder"));
    EXPECT_FALSE(is_title_folder(dir / "missing"));
}

TEST(TitleScan, FindsTitlesDownToFourLevelsInPathOrder) {
    TempDir dir;
    make_title_folder(dir / "1/2/3/4", {kBaseId, 0, old_exe()});
    make_title_folder(dir / "1/2/3/b/5", {kUpdateId, 32, old_exe()});
    make_title_folder(dir / "0", {0x0005000010101a00, 1, old_exe(), true});
    write_text(dir / "0/content/nested/code/app.xml", "not looked at below a title");
    auto titles = scan(dir.path());
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].title_id, 0x0005000010101a00u);
    EXPECT_EQ(titles[0].version, 1u);
    EXPECT_EQ(titles[0].location, (dir / "0").string());
    EXPECT_EQ(titles[1].title_id, kBaseId);
    EXPECT_EQ(titles[1].location, (dir / "1/2/3/4").string());

    auto direct = scan(dir / "1/2/3/b/5");
    ASSERT_EQ(direct.size(), 1u) << "a title folder named directly";
    EXPECT_EQ(direct[0].version, 32u);
}

TEST(TitleScan, ScanStopsWhenItsBudgetIsSpent) {
    struct Case {
        int files;  // entries beside the title folder
        bool found;
    };
    for (Case c : {Case{4999, true}, Case{5000, false}, Case{6000, false}}) {
        TempDir dir;
        fill_with_files(dir / "many", c.files);
        make_title_folder(dir / "many/title", {kBaseId, 0, old_exe()});
        EXPECT_EQ(scan(dir / "many").size(), c.found ? 1u : 0u) << c.files << " files";
    }
}

TEST(TitleScan, BudgetIsSharedAcrossTheWholeScan) {
    TempDir dir;
    fill_with_files(dir / "a", 3000);
    fill_with_files(dir / "b", 2500);
    make_title_folder(dir / "b/title", {kBaseId, 0, old_exe()});
    make_title_folder(dir / "c", {kUpdateId, 32, old_exe()});
    auto titles = scan(dir.path());
    ASSERT_EQ(titles.size(), 1u) << "b is not enumerated; c is still tested";
    EXPECT_EQ(titles[0].title_id, kUpdateId);
}

// Looking a name up case-insensitively reads the folder, and those reads count against the
// same budget as the descent (each folder read once serves both): a title whose code
// folder is spelled "Code" is found while the budget lasts, and not once it is spent.
TEST(TitleScan, CaseInsensitiveLookupsAreChargedToTheBudget) {
    struct Case {
        int files;  // in each of a and b
        bool found;
    };
    for (Case c : {Case{2000, true}, Case{2600, false}}) {
        TempDir dir;
        fill_with_files(dir / "a", c.files);
        fill_with_files(dir / "b", c.files);
        make_title_folder(dir / "c", {kUpdateId, 32, old_exe()});
        stdfs::rename(dir / "c/code", dir / "c/Code");
        EXPECT_EQ(scan(dir.path()).size(), c.found ? 1u : 0u) << c.files << " files";
    }
}

TEST(TitleScan, UnreadableFoldersAreSkipped) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    make_title_folder(dir / "locked/t", {kBaseId, 0, old_exe()});
    make_title_folder(dir / "open/t", {kUpdateId, 32, old_exe()});
    stdfs::permissions(dir / "locked", stdfs::perms::none);
    auto titles = scan(dir.path());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].title_id, kUpdateId);
}

}  // namespace
}  // namespace tnrx::fs

namespace tnrx::fs {
namespace {

using namespace test;

// Root folders of an archive are inspected by their place in the index, not looked up by
// name again: three title folders renamed to share one name still give their own three
// titles (a lookup by name would find the first one three times).
TEST(ArchiveInspection, RootFoldersAreReadByIndex) {
    TempDir dir;
    WuaWriter w;
    add_title(w, "a", {kBaseId, 1, std::nullopt});
    add_title(w, "b", {kBaseId + 1, 2, std::nullopt});
    add_title(w, "c", {kBaseId + 2, 3, std::nullopt});
    Bytes wua = *w.build();
    const std::size_t name_word = tree_entry(wua, 1);
    const uint64_t a_name = get_be(wua, name_word, 4);
    for (std::size_t i = 2; i <= 3; ++i) set_be(wua, tree_entry(wua, i), a_name, 4);
    write_file(dir / "titles.wua", wua);

    std::string message;
    auto titles = inspect_dump_path(dir / "titles.wua", &message);
    ASSERT_TRUE(titles) << message;
    ASSERT_EQ(titles->size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*titles)[i].title_id, kBaseId + i);
        EXPECT_EQ((*titles)[i].version, i + 1);
        EXPECT_EQ((*titles)[i].location, "titles.wua: a");
    }
}

}  // namespace
}  // namespace tnrx::fs

namespace tnrx::fs {
namespace {

using namespace test;

// 16,384 root folders sharing one 32,767-byte name beside one title: the inspection costs
// the archive's size, and only the title's location is written.
TEST(ArchiveInspection, RootFoldersSharingALongNameAreInspectedInLinearTime) {
    TempDir dir;
    WuaWriter w;
    add_title(w, "title", {kBaseId, 5, std::nullopt});
    ASSERT_TRUE(w.add_folder(std::string(32767, 'L')));
    for (int i = 0; i < 16383; ++i) ASSERT_TRUE(w.add_folder("f" + std::to_string(i)));
    Bytes wua = *w.build();
    // Root children come in stored order; the long name is one of them.
    std::optional<uint64_t> long_word;
    std::vector<std::size_t> others;
    const uint64_t root_first = get_be(wua, tree_entry(wua, 0) + 4, 4);
    const uint64_t root_count = get_be(wua, tree_entry(wua, 0) + 8, 4);
    const uint64_t names_at = section_offset(wua, kNames);
    for (uint64_t i = root_first; i < root_first + root_count; ++i) {
        const uint64_t word = get_be(wua, tree_entry(wua, i), 4);
        const uint64_t offset = word & 0x7FFFFFFF;
        if (wua[names_at + offset] & 0x80) long_word = word;
        else if (std::string(wua.begin() + long(names_at + offset + 1),
                             wua.begin() + long(names_at + offset + 6)) != "title")
            others.push_back(tree_entry(wua, i));
    }
    ASSERT_TRUE(long_word);
    ASSERT_EQ(others.size(), 16383u);
    for (std::size_t at : others) set_be(wua, at, *long_word, 4);
    write_file(dir / "wide.wua", wua);

    std::string message;
    const auto start = ::test::ThreadCpuClock::now();
    auto titles = inspect_dump_path(dir / "wide.wua", &message);
    const auto took = ::test::ThreadCpuClock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500) * ::test::kCpuTimeScale)
        << std::chrono::duration<double>(took).count() << " s";
    ASSERT_TRUE(titles) << message;
    ASSERT_EQ(titles->size(), 1u);
    EXPECT_EQ((*titles)[0].title_id, kBaseId);
    EXPECT_EQ((*titles)[0].location, "wide.wua: title");
}

}  // namespace
}  // namespace tnrx::fs
