// Opening .wua archives: every refusal of the index checks, reached by one corrupted
// archive each, and the index details that valid archives may use.
#include <gtest/gtest.h>

#include <chrono>

#include <functional>

#include <zstd.h>

#include "fs/writers/wua_writer.h"
#include "fs/wua_archive.h"
#include "tests/fs/fs_fixtures.h"
#include "tests/fixtures/thread_cpu_clock.h"

namespace tnrx::fs {
namespace {

using namespace test;

// root: title/ { code/app.xml, content/a.bin }, readme
Bytes small_archive() {
    WuaWriter w;
    w.add_text("title/code/app.xml", "<app><title_id>1</title_id></app>");
    w.add_file("title/content/a.bin", random_bytes(3000, 7));
    w.add_text("readme", "r");
    return *w.build();
}

std::shared_ptr<WuaArchive> open_bytes(const TempDir& dir, const Bytes& bytes, std::string* error) {
    auto path = dir / "test.wua";
    write_file(path, bytes);
    return WuaArchive::open(path, error);
}

// Index of the first tree entry that is a file / a folder other than the root.
std::size_t first_entry(const Bytes& wua, bool file) {
    for (std::size_t i = 1;; ++i) {
        bool is_file = (get_be(wua, tree_entry(wua, i), 4) & 0x80000000u) != 0;
        if (is_file == file) return i;
    }
}

Bytes with_names_suffix(const Bytes& wua, const Bytes& suffix, uint32_t* suffix_at) {
    Bytes names(
        wua.begin() + static_cast<std::ptrdiff_t>(section_offset(wua, kNames)),
        wua.begin() + static_cast<std::ptrdiff_t>(section_offset(wua, kNames) + section_size(wua, kNames)));
    *suffix_at = static_cast<uint32_t>(names.size());
    names.insert(names.end(), suffix.begin(), suffix.end());
    return replace_section(wua, kNames, names);
}

void point_name_at(Bytes& wua, std::size_t entry, uint32_t name_offset) {
    std::size_t at = tree_entry(wua, entry);
    uint32_t w0 = static_cast<uint32_t>(get_be(wua, at, 4));
    set_be(wua, at, (w0 & 0x80000000u) | name_offset, 4);
}

struct Corruption {
    const char* what;
    std::function<Bytes(Bytes)> make;
    const char* error;
};

TEST(WuaArchiveOpen, EveryCorruptionGivesItsText) {
    const Bytes good = small_archive();
    const std::vector<Corruption> cases = {
        {"143 bytes", [](Bytes) { return Bytes(143, 0); }, "file too small"},
        {"empty file", [](Bytes) { return Bytes(); }, "file too small"},
        {"bad magic",
         [](Bytes b) {
             set_footer_field(b, WuaFooter::kMagic, 0x169F52D7);
             return b;
         },
         "not a .wua archive file"},
        {"another version",
         [](Bytes b) {
             set_footer_field(b, WuaFooter::kVersion, 0x61BF3A02);
             return b;
         },
         "unsupported .wua version"},
        {"footer of a longer archive",
         [](Bytes b) {
             Bytes shorter(b.begin() + 10, b.end());  // same footer, ten bytes less in front
             return shorter;
         },
         "truncated .wua (size in the footer differs)"},
        {"name table past the end",
         [](Bytes b) {
             set_footer_field(b, 16 * kNames + 8, b.size());
             return b;
         },
         "section out of range"},
        {"meta data past the end",
         [](Bytes b) {
             set_footer_field(b, 16 * kMetaData, b.size() + 1);
             return b;
         },
         "section out of range"},
        {"offset + size wraps 64 bits",
         [](Bytes b) {
             set_footer_field(b, 16 * kTree, ~uint64_t{0} - 15);
             set_footer_field(b, 16 * kTree + 8, 32);
             return b;
         },
         "section out of range"},
        {"size alone wraps 64 bits",
         [](Bytes b) {
             set_footer_field(b, 16 * kRecords, 16);
             set_footer_field(b, 16 * kRecords + 8, ~uint64_t{0} - 7);
             return b;
         },
         "section out of range"},
        {"tree of 0 bytes", [](Bytes b) { return replace_section(b, kTree, {}); }, "bad file tree"},
        {"tree of 20 bytes",
         [](Bytes b) {
             auto at = b.begin() + static_cast<std::ptrdiff_t>(section_offset(b, kTree));
             return replace_section(b, kTree, Bytes(at, at + 20));
         },
         "bad file tree"},
        {"name offset past the table",
         [](Bytes b) {
             point_name_at(b, 1, static_cast<uint32_t>(section_size(b, kNames)));
             return b;
         },
         "bad name offset"},
        {"second length byte missing",
         [](Bytes b) {
             uint32_t at;
             b = with_names_suffix(b, {0x85}, &at);
             point_name_at(b, 1, at);
             return b;
         },
         "bad name"},
        {"name runs past the table",
         [](Bytes b) {
             uint32_t at;
             b = with_names_suffix(b, {0x05, 'a', 'b'}, &at);
             point_name_at(b, 1, at);
             return b;
         },
         "bad name"},
        {"file one byte past the stream",
         [](Bytes b) {
             std::size_t e = tree_entry(b, first_entry(b, true));
             set_be(b, e + 4, 0, 4);
             set_be(b, e + 14, 0, 2);
             set_be(b, e + 8, 16 * 65536 * (section_size(b, kRecords) / 40) + 1, 4);
             return b;
         },
         "file outside the data stream"},
        {"file offset in bits 32-47",
         [](Bytes b) {
             set_be(b, tree_entry(b, first_entry(b, true)) + 14, 0xFFFF, 2);
             return b;
         },
         "file outside the data stream"},
        {"child count wraps 32 bits",
         [](Bytes b) {
             set_be(b, tree_entry(b, 0) + 8, 0xFFFFFFFF, 4);
             return b;
         },
         "bad directory"},
        {"first child wraps 32 bits",
         [](Bytes b) {
             std::size_t e = tree_entry(b, first_entry(b, false));
             set_be(b, e + 4, 0xFFFFFFFF, 4);
             set_be(b, e + 8, 2, 4);
             return b;
         },
         "bad directory"},
        {"children past the last entry",
         [](Bytes b) {
             set_be(b, tree_entry(b, 0) + 8, section_size(b, kTree) / 16, 4);
             return b;
         },
         "bad directory"},
        {"root is a file",
         [](Bytes b) {
             std::size_t e = tree_entry(b, 0);
             set_be(b, e, 0xFFFFFFFF, 4);
             set_be(b, e + 4, 0, 4);
             set_be(b, e + 8, 0, 8);
             return b;
         },
         "root is not a directory"},
    };
    TempDir dir;
    {
        std::string error;
        ASSERT_TRUE(open_bytes(dir, good, &error)) << error;
    }
    for (const Corruption& c : cases) {
        std::string error;
        EXPECT_EQ(open_bytes(dir, c.make(good), &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// A file compressed whole with zstd, as a compressed tarball of a dump is: it begins with a
// zstd frame, as an archive's first block does, and has no footer.
Bytes zstd_file() {
    const Bytes plain = random_bytes(20000, 3);
    Bytes packed(ZSTD_compressBound(plain.size()));
    const size_t size = ZSTD_compress(packed.data(), packed.size(), plain.data(), plain.size(), 3);
    packed.resize(ZSTD_isError(size) ? 0 : size);
    return packed;
}

// An archive cut short at any point (an interrupted copy or download) has lost its footer,
// and looks like any other file without one, such as a whole zstd file: the reader does not
// call either cut, whether the archive's first block is a zstd frame or stored raw.
TEST(WuaArchiveOpen, ArchiveCutShortAndAZstdFileAreNotArchives) {
    const Bytes compressed = small_archive();
    WuaWriteOptions raw_blocks;
    raw_blocks.blocks = WuaWriteOptions::Blocks::kRaw;
    WuaWriter raw_writer(raw_blocks);
    raw_writer.add_text("title/code/app.xml", "<app><title_id>1</title_id></app>");
    const Bytes raw = *raw_writer.build();
    const Bytes zst = zstd_file();
    ASSERT_GT(zst.size(), kWuaFooterSize);
    ASSERT_EQ(get_be(zst, 0, 4), 0x28B52FFDu) << "a zstd frame's magic";
    ASSERT_EQ(get_be(compressed, 0, 4), 0x28B52FFDu) << "the archive's first block is a zstd frame";
    const uint64_t tree_end = section_offset(compressed, kTree) + section_size(compressed, kTree);
    const char* const kNoFooter = "not a .wua archive file";
    const struct {
        const char* what;
        const Bytes& file;
        uint64_t kept;
        const char* error;
    } cases[] = {
        {"inside the first block", compressed, 200, kNoFooter},
        {"in the middle", compressed, compressed.size() / 2, kNoFooter},
        {"the whole index, no footer", compressed, tree_end, kNoFooter},
        {"the footer less its magic", compressed, compressed.size() - 4, kNoFooter},
        {"the footer less its last byte", compressed, compressed.size() - 1, kNoFooter},
        {"the footer less its last 100 bytes", compressed, compressed.size() - 100, kNoFooter},
        {"143 bytes left", compressed, 143, "file too small"},
        {"a raw first block, in the middle", raw, raw.size() / 2, kNoFooter},
        {"a whole zstd file", zst, zst.size(), kNoFooter},
        {"a zstd file of 143 bytes", zst, 143, "file too small"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        ASSERT_LE(c.kept, c.file.size()) << c.what;
        std::string error;
        const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.kept));
        EXPECT_EQ(open_bytes(dir, cut, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_STREQ(kWuaNotAnArchive, kNoFooter);
}

TEST(WuaArchiveOpen, MissingFileAndNoErrorString) {
    TempDir dir;
    std::string error;
    EXPECT_EQ(WuaArchive::open(dir / "none.wua", &error), nullptr);
    EXPECT_EQ(error, "cannot open the file");
    EXPECT_EQ(WuaArchive::open(dir.path(), &error), nullptr) << "a folder is not an archive";
    EXPECT_EQ(error, "cannot open the file");
    EXPECT_EQ(WuaArchive::open(dir / "none.wua"), nullptr);
}

TEST(WuaArchiveOpen, NameLengthsOfOneAndTwoBytes) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    const std::vector<Case> cases = {
        {1, {0x01}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {133, {0x85, 0x01}}, {32767, {0xFF, 0xFF}}};
    TempDir dir;
    for (const Case& c : cases) {
        std::string name(c.length, 'n');
        name.back() = 'Z';
        WuaWriter w;
        ASSERT_TRUE(w.add_text(name, "x"));
        Bytes wua = *w.build();
        std::size_t names = static_cast<std::size_t>(section_offset(wua, kNames));
        EXPECT_EQ(Bytes(wua.begin() + static_cast<std::ptrdiff_t>(names),
                        wua.begin() + static_cast<std::ptrdiff_t>(names + c.prefix.size())),
                  c.prefix)
            << c.length;
        std::string error;
        auto archive = open_bytes(dir, wua, &error);
        ASSERT_TRUE(archive) << error;
        ASSERT_EQ(archive->nodes().size(), 2u);
        EXPECT_EQ(archive->nodes()[1].name, name) << c.length;
        EXPECT_TRUE(archive->nodes()[0].name.empty()) << "the root has no name";
    }
}

TEST(WuaArchiveOpen, FileEndingAtTheLastRecordsCapacityIsAccepted) {
    // 16 blocks fill one offset record exactly.
    WuaWriter w;
    w.add_file("a", random_bytes(100, 1));
    w.add_file("b", random_bytes(16 * 65536 - 100, 2));
    Bytes wua = *w.build();
    ASSERT_EQ(section_size(wua, kRecords), 40u);
    TempDir dir;
    std::string error;
    auto archive = open_bytes(dir, wua, &error);
    ASSERT_TRUE(archive) << error;
    const ArchiveNode& b = archive->nodes()[2];
    EXPECT_EQ(b.offset + b.size, 16u * 65536);

    Bytes grown = wua;
    set_be(grown, tree_entry(grown, 2) + 8, b.size + 1, 4);
    EXPECT_EQ(open_bytes(dir, grown, &error), nullptr);
    EXPECT_EQ(error, "file outside the data stream");
}

// Every byte of the index and footer set to values that break bounds: an archive either
// refuses to open or serves every path and byte it lists without reading outside its
// tables (run under the address sanitizer to see the latter).
TEST(WuaArchiveOpen, CorruptedIndexBytesNeverLeadOutsideTheTables) {
    const Bytes good = small_archive();
    TempDir dir;
    std::function<void(const Tree&, const std::string&, int)> walk = [&](const Tree& tree,
                                                                         const std::string& path, int depth) {
        if (depth > 6) return;  // the index need not be a tree: stop at cycles
        for (const TreeEntry& e : tree.list(path)) {
            std::string child = path.empty() ? std::string(e.name) : path + "/" + std::string(e.name);
            if (e.is_dir) {
                walk(tree, child, depth + 1);
            } else if (auto file = tree.open(child)) {
                Bytes buf(4096);
                for (uint64_t at = 0; at < file->size() && at < 3 * 65536; at += buf.size()) {
                    file->read(at, buf.data(), buf.size());
                }
            }
        }
    };
    int opened = 0;
    for (std::size_t at = static_cast<std::size_t>(section_offset(good, kRecords)); at < good.size(); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[at] = value;
            std::string error;
            if (auto archive = open_bytes(dir, bad, &error)) {
                ++opened;
                walk(*archive->subtree(""), "", 0);
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    }
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace tnrx::fs

namespace tnrx::fs {
namespace {

using namespace test;

// 4,096 entries whose names all point at one 32,767-byte name: opening, listing and
// looking up read the one name table in place instead of copying it per entry.
TEST(WuaArchiveOpen, EntriesSharingOneLongNameAreViewsOfTheNameTable) {
    constexpr int count = 4096;
    const std::string long_name(32767, 'L');
    WuaWriter w;
    ASSERT_TRUE(w.add_folder(long_name));
    for (int i = 1; i < count; ++i) ASSERT_TRUE(w.add_folder("d" + std::to_string(i)));
    Bytes wua = *w.build();
    const uint32_t shared_offset = static_cast<uint32_t>(get_be(wua, tree_entry(wua, 1), 4)) & 0x7FFFFFFFu;
    for (std::size_t i = 2; i <= count; ++i) point_name_at(wua, i, shared_offset);

    TempDir dir;
    std::string error;
    auto archive = open_bytes(dir, wua, &error);
    ASSERT_TRUE(archive) << error;
    const auto& nodes = archive->nodes();
    ASSERT_EQ(nodes.size(), std::size_t{count} + 1);
    for (std::size_t i = 1; i <= count; ++i) {
        ASSERT_EQ(nodes[i].name.data(), nodes[1].name.data()) << i;
        ASSERT_EQ(nodes[i].name.size(), long_name.size()) << i;
    }
    auto root = archive->subtree("");
    ASSERT_TRUE(root);
    const std::vector<TreeEntry> entries = root->list("");
    ASSERT_EQ(entries.size(), std::size_t{count});
    for (const TreeEntry& e : entries) ASSERT_EQ(e.name.data(), nodes[1].name.data());
    EXPECT_EQ(archive->lookup(long_name, 0), std::optional<uint32_t>(1));

    // Names that differ from the shared one only in their last byte, or only in case: each
    // lookup costs the name's length, not that times the entries that share it.
    std::string near_miss = long_name;
    near_miss.back() = 'M';
    std::string lower = long_name;
    lower.back() = 'l';
    const auto start = ::test::ThreadCpuClock::now();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(root->list("").size(), std::size_t{count});
        ASSERT_EQ(archive->lookup(near_miss, 0), std::nullopt);
        ASSERT_EQ(archive->lookup("/" + lower + "/", 0), std::optional<uint32_t>(1));
        ASSERT_FALSE(root->stat(near_miss + "/x"));
    }
    EXPECT_LT(::test::ThreadCpuClock::now() - start, std::chrono::seconds(1) * ::test::kCpuTimeScale);
}

// Every entry's name starts one byte further into a table of 0xFF bytes, so each is a
// different 32,767-byte name overlapping all the others: open reads the table once, and
// listing and lookup do not read each name.
TEST(WuaArchiveOpen, OverlappingLongNamesCostTheTableOnce) {
    constexpr int count = 4096;
    WuaWriter w;
    for (int i = 1; i <= count; ++i) ASSERT_TRUE(w.add_folder("d" + std::to_string(i)));
    Bytes wua = replace_section(*w.build(), kNames, Bytes(count + 2 + 32767, 0xFF));
    for (std::size_t i = 1; i <= count; ++i) point_name_at(wua, i, static_cast<uint32_t>(i - 1));
    TempDir dir;
    std::string error;
    const auto start = ::test::ThreadCpuClock::now();
    auto archive = open_bytes(dir, wua, &error);
    ASSERT_TRUE(archive) << error;
    const std::string name(32767, '\xFF');
    std::string other = name;
    other.back() = 'x';
    auto root = archive->subtree("");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(root->list("").size(), std::size_t{count});
        ASSERT_EQ(archive->lookup(name, 0), std::optional<uint32_t>(1));
        ASSERT_EQ(archive->lookup(other, 0), std::nullopt);
    }
    EXPECT_LT(::test::ThreadCpuClock::now() - start, std::chrono::seconds(1) * ::test::kCpuTimeScale);
    // A separator past the end of the first 1,001 names lies inside all the later ones,
    // which listings then leave out.
    Bytes slashed = wua;
    slashed[section_offset(slashed, kNames) + 1000 + 2 + 32767] = '/';
    archive = open_bytes(dir, slashed, &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->subtree("")->list("").size(), 1001u)
        << "the names starting at offsets 1001.. hold the '/'";
}

}  // namespace
}  // namespace tnrx::fs
