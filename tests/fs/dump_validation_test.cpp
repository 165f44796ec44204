// Dump validation end to end over folders and archives made by the tests: what is
// accepted, and every refusal with exactly its message.
#include <gtest/gtest.h>

#include <functional>

#include <zstd.h>

#include "fs/game_image.h"
#include "fs/wua_archive.h"
#include "tests/fs/dump_fixtures.h"

namespace tnrx::fs {
namespace {

using namespace test;
namespace stdfs = std::filesystem;
using Paths = std::vector<stdfs::path>;

// The path is quoted in full, as refusals of folders, missing paths and unreadable archives show
// it. Refusals of a single encrypted file quote only its file name, so those rows spell the name
// out.
std::string quoted(const stdfs::path& p) { return "\"" + p.string() + "\""; }

// Follows the quoted path when a file has no archive footer but its name ends in .wua, in either
// case. A file refused as too small does not get the hint, even when it is named .wua.
constexpr const char* kNoFooterNamedWua =
    " is not a .wua archive, or not a game dump (not a .wua archive file). A .wua cut short (an "
    "interrupted copy or download) looks like this: if it is one, copy it again.";

// A file compressed whole with zstd, as a compressed tarball of a dump is.
Bytes zstd_file() {
    const Bytes plain = random_bytes(2000, 5);  // does not compress: the file is past a footer's size
    Bytes packed(ZSTD_compressBound(plain.size()));
    // ZSTD_compressBound gives the worst-case size, so data that does not shrink still fits in the
    // buffer.
    const size_t size = ZSTD_compress(packed.data(), packed.size(), plain.data(), plain.size(), 3);
    // On failure ZSTD_compress returns an error code that reads as a huge size, so it must be
    // tested before it is used as a length.
    packed.resize(ZSTD_isError(size) ? 0 : size);
    return packed;
}

// Runs validation that must fail and returns its message. The starting text shows up in the
// comparison if a refusal forgets to set the message.
std::string refusal(const Paths& paths) {
    std::string message = "<untouched>";
    auto image = validate_game_dump(paths, &message, expectation());
    EXPECT_FALSE(image);
    return message;
}

// Base and update may come from different kinds of source. The base holds the old executable and
// the update the good one, so acceptance proves that the update's copy is the one hashed.
TEST(DumpValidation, ArchiveBaseWithFolderUpdateIsAccepted) {
    TempDir dir;
    WuaWriter w;
    add_title(w, "base", {kBaseId, 0, old_exe()});
    w.add_text("notes.txt", "files at the root are skipped");
    ASSERT_TRUE(w.write(dir / "game.wua"));
    make_title_folder(dir / "update", {kUpdateId, 32, good_exe()});

    std::string message = "<untouched>";
    Paths paths{dir / "game.wua", dir / "update"};
    auto image = validate_game_dump(paths, &message, expectation());
    ASSERT_TRUE(image) << message;
    // Success must leave the caller's message as it was, so a caller has to go by the returned
    // image and not by the text.
    EXPECT_EQ(message, "<untouched>");
    EXPECT_EQ(image->sources, paths);
    EXPECT_EQ(image->executable, good_exe()) << "the update's executable is read";
    EXPECT_EQ(image->executable_sha1, expectation().executable_sha1);
    EXPECT_EQ(image->base.title_id, kBaseId);
    // A title in an archive is located by the archive's file name and its root folder, while a
    // title folder is located by its whole path, as the update below shows.
    EXPECT_EQ(image->base.location, "game.wua: base");
    ASSERT_TRUE(image->base.tree);
    EXPECT_TRUE(image->base.tree->stat("content/data.bin"));
    EXPECT_EQ(image->update.title_id, kUpdateId);
    EXPECT_EQ(image->update.version, 32u);
    EXPECT_EQ(image->update.location, (dir / "update").string());
    ASSERT_TRUE(image->update.tree);
    // The update lies in a real folder, so its tree must be able to name a root on the host.
    ASSERT_TRUE(image->update.tree->host_root());

    GameImage copy = *image;  // copies share the trees
    EXPECT_EQ(copy.base.tree, image->base.tree);
}

// The digest decides whether an update is needed: the base alone already has the expected
// executable, so the update part of the image keeps its empty values. The null message pointer
// must be accepted too.
TEST(DumpValidation, BaseHoldingTheUpdatedExecutableNeedsNoUpdate) {
    TempDir dir;
    make_title_folder(dir / "t", {kBaseId, 32, good_exe()});
    auto image = validate_game_dump({dir / "t"}, nullptr, expectation());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->update.title_id, 0u);
    EXPECT_EQ(image->update.version, 0u);
    EXPECT_TRUE(image->update.location.empty());
    EXPECT_EQ(image->update.tree, nullptr);
}

// Version is compared first, and order counts only between equal versions.
TEST(DumpValidation, HighestUpdateVersionWinsThenTheFirstFound) {
    TempDir dir;
    make_title_folder(dir / "a/base", {kBaseId, 0, old_exe()});
    make_title_folder(dir / "a/u16", {kUpdateId, 16, old_exe()});
    // This folder comes after u16 in path order and holds the only good executable, so taking the
    // first update found would fail here.
    make_title_folder(dir / "a/u32", {kUpdateId, 32, good_exe()});
    auto image = validate_game_dump({dir / "a"}, nullptr, expectation());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->update.version, 32u);

    // Two updates of version 32 now differ only in their executable. With good named first
    // validation passes; with bad named first it is refused, and the later good one is not tried
    // as a substitute.
    make_title_folder(dir / "good", {kUpdateId, 32, good_exe()});
    make_title_folder(dir / "bad", {kUpdateId, 32, old_exe()});
    EXPECT_TRUE(validate_game_dump({dir / "a/base", dir / "good", dir / "bad"}, nullptr, expectation()));
    EXPECT_EQ(refusal({dir / "a/base", dir / "bad", dir / "good"}),
              "The game's executable does not match the US v32 release (SHA-1 " +
                  sha1_hex(old_exe().data(), old_exe().size()) +
                  "). The dump may be modified or damaged: dump it again.");
}

// Picking the .rpx in a file dialog has to work like picking its title folder, so the location is
// the folder two levels above the file.
TEST(DumpValidation, ExecutableInsideATitleFolderStandsForTheFolder) {
    TempDir dir;
    make_title_folder(dir / "base", {kBaseId, 0, old_exe()});
    make_title_folder(dir / "update", {kUpdateId, 32, good_exe()});
    auto image = validate_game_dump({dir / "base/code" / kExeName, dir / "update"}, nullptr, expectation());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->base.location, (dir / "base").string());
}

// The expectation set here is state of the whole process and stays set afterwards. The first check
// needs it to be still unset, so no earlier test may set it; the other tests here pass their
// expectation as an argument and do not depend on it.
TEST(DumpValidation, ProcessWideExpectationServesTheTwoArgumentForm) {
    TempDir dir;
    make_title_folder(dir / "t", {kBaseId, 32, good_exe()});
    std::string message;
    EXPECT_FALSE(validate_game_dump({dir / "t"}, &message)) << "no digest set yet";
    set_dump_expectation(expectation());
    EXPECT_EQ(dump_expectation().executable_sha1, expectation().executable_sha1);
    EXPECT_TRUE(validate_game_dump({dir / "t"}, &message)) << message;
}

TEST(DumpValidation, FolderDumpNamesMatchWhateverTheirCase) {
    TempDir dir;
    make_title_folder(dir / "t", {kBaseId, 32, good_exe()});
    // The files are renamed before their folder, because these paths still go through the
    // lower-case code folder.
    stdfs::rename(dir / "t/code" / kExeName, dir / "t/code/tnrq_cafe_us.RPX");
    stdfs::rename(dir / "t/code/app.xml", dir / "t/code/App.XML");
    stdfs::rename(dir / "t/code", dir / "t/Code");
    auto image = validate_game_dump({dir / "t"}, nullptr, expectation());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->executable, good_exe());
}

// One row of the refusal table. make writes the files into a fresh folder and returns the paths to
// validate; message builds the expected text from that same folder, since many refusals quote a
// path inside it.
struct Refusal {
    const char* what;
    std::function<Paths(const TempDir&)> make;
    std::function<std::string(const TempDir&)> message;
};

// Each row is compared with the whole message, so any change of wording in the validator has to be
// made here as well. Where a title would otherwise be valid, the row changes just the property
// that its refusal is about.
TEST(DumpValidation, EveryRefusalHasItsMessage) {
    const std::string enc = kEncrypted;
    const std::string old_digest = sha1_hex(old_exe().data(), old_exe().size());
    const std::vector<Refusal> rows = {
        {"a path that cannot be queried", [](const TempDir& d) { return Paths{d / "nope"}; },
         [](const TempDir& d) { return quoted(d / "nope") + " does not exist."; }},
        {"a folder holding title.tmd",
         [](const TempDir& d) {
             write_text(d / "enc/title.tmd", "t");
             write_text(d / "enc/00000000.app", "a");
             return Paths{d / "enc"};
         },
         [enc](const TempDir& d) { return quoted(d / "enc") + ": " + enc; }},
        {"a folder holding TITLE.TMD",
         [](const TempDir& d) {
             // The marker file is recognised whatever its case, and by itself, without any .app
             // beside it.
             write_text(d / "enc/TITLE.TMD", "t");
             return Paths{d / "enc"};
         },
         [enc](const TempDir& d) { return quoted(d / "enc") + ": " + enc; }},
        {"a .wud",
         [](const TempDir& d) {
             // One byte of content is enough: the encrypted kinds are told by name, before the
             // file could be refused as too small for an archive.
             write_text(d / "g.wud", "x");
             return Paths{d / "g.wud"};
         },
         [enc](const TempDir&) { return "\"g.wud\": " + enc; }},
        {"a .WUX",
         [](const TempDir& d) {
             write_text(d / "g.WUX", "x");
             return Paths{d / "g.WUX"};
         },
         [enc](const TempDir&) { return "\"g.WUX\": " + enc; }},
        {"an .app",
         [](const TempDir& d) {
             write_text(d / "1.app", "x");
             return Paths{d / "1.app"};
         },
         [enc](const TempDir&) { return "\"1.app\": " + enc; }},
        {"a .tik",
         [](const TempDir& d) {
             write_text(d / "t.tik", "x");
             return Paths{d / "t.tik"};
         },
         [enc](const TempDir&) { return "\"t.tik\": " + enc; }},
        {"title.tmd itself",
         [](const TempDir& d) {
             // Here the marker is given as a file and not through its folder, so the message
             // quotes the file name and not a folder path.
             write_text(d / "title.tmd", "x");
             return Paths{d / "title.tmd"};
         },
         [enc](const TempDir&) { return "\"title.tmd\": " + enc; }},
        {"an executable outside a title folder",
         [](const TempDir& d) {
             // The bytes are the accepted ones, so the place alone causes the refusal: the parent
             // folder x is no code folder of a title.
             write_file(d / "loose/x" / kExeName, good_exe());
             return Paths{d / "loose/x" / kExeName};
         },
         [](const TempDir&) {
             return std::string("\"TNRQ_Cafe_US.rpx\" is not inside a title folder (code, content, meta).");
         }},
        {"a file that is no .wua",
         [](const TempDir& d) {
             // 300 bytes get past the size check that refuses the one-byte file in the next row,
             // so the reason given is the missing footer.
             write_text(d / "notes.bin", std::string(300, 'n'));
             return Paths{d / "notes.bin"};
         },
         [](const TempDir& d) {
             return quoted(d / "notes.bin") +
                    " is not a .wua archive, or not a game dump (not a .wua archive file).";
         }},
        {"a tiny file",
         [](const TempDir& d) {
             write_text(d / "t.wua", "x");
             return Paths{d / "t.wua"};
         },
         [](const TempDir& d) {
             return quoted(d / "t.wua") + " is not a .wua archive, or not a game dump (file too small).";
         }},
        // A copy or download cut short: the path as given, the reader's reason, and since
        // the name is a .wua's, what a .wua cut short looks like.
        {"an archive cut short",
         [](const TempDir& d) {
             WuaWriter w;
             // A whole executable compresses, so the archive's first block is a zstd frame.
             add_title(w, "b", {kBaseId, 32, Bytes(200000, 0x60)});
             Bytes wua = *w.build();
             // The footer is at the end of the file, so keeping the first half removes it while
             // the start still looks like an archive.
             wua.resize(wua.size() / 2);
             write_file(d / "copies/t.wua", wua);
             return Paths{d / "copies/t.wua"};
         },
         [](const TempDir& d) { return quoted(d / "copies/t.wua") + kNoFooterNamedWua; }},
        // A compressed tarball of a dump is no archive cut short, and is not called one.
        {"a zstd file",
         [](const TempDir& d) {
             write_file(d / "dump.tar.zst", zstd_file());
             return Paths{d / "dump.tar.zst"};
         },
         [](const TempDir& d) {
             return quoted(d / "dump.tar.zst") +
                    " is not a .wua archive, or not a game dump (not a .wua archive file).";
         }},
        // Only the name tells: the same file named as a .wua may be one cut short.
        {"a zstd file named .WUA",
         [](const TempDir& d) {
             write_file(d / "dump.WUA", zstd_file());
             return Paths{d / "dump.WUA"};
         },
         [](const TempDir& d) { return quoted(d / "dump.WUA") + kNoFooterNamedWua; }},
        {"no title at all",
         [](const TempDir& d) {
             write_text(d / "stuff/readme.txt", "hello");
             // A code folder without app.xml, and without meta/meta.xml beside it, does not make
             // deeper a title folder.
             write_text(d / "stuff/deeper/code/readme.txt", "no metadata");
             return Paths{d / "stuff"};
         },
         [](const TempDir&) {
             return std::string(
                 "No console game was found there. Choose a .wua file or a game folder (code, content, "
                 "meta).");
         }},
        {"an archive without titles",
         [](const TempDir& d) {
             WuaWriter w;
             // The archive itself is well formed, so it opens; its one root folder just has no
             // code folder or metadata.
             w.add_text("only/a/file.txt", "x");
             w.write(d / "empty.wua");
             return Paths{d / "empty.wua"};
         },
         [](const TempDir&) {
             return std::string(
                 "No console game was found there. Choose a .wua file or a game folder (code, content, "
                 "meta).");
         }},
        {"only the update",
         [](const TempDir& d) {
             // Even the accepted executable does not help without the base title, because the
             // game's content comes from there.
             make_title_folder(d / "u", {kUpdateId, 32, good_exe()});
             return Paths{d / "u"};
         },
         [](const TempDir&) {
             return std::string(
                 "Found the update but not the game itself (000500001c4b7a00). Add the base game too.");
         }},
        {"other titles",
         [](const TempDir& d) {
             // The titles are met as 1b00, 1a00, 1a00, but the message lists 1a00 and then 1b00:
             // the ids are sorted and a repeated id is named once.
             make_title_folder(d / "x/1", {0x0005000010101b00, 0, good_exe()});
             make_title_folder(d / "x/2", {0x0005000010101a00, 0, good_exe()});
             make_title_folder(d / "x/3", {0x0005000010101a00, 16, good_exe(), true});
             return Paths{d / "x"};
         },
         [](const TempDir&) {
             return std::string(
                 "This is not Tarnhold (US, 000500001c4b7a00); found 0005000010101a00, "
                 "0005000010101b00. Other regions are not supported: the port is built from the US "
                 "executable.");
         }},
        {"no executable in /vol/code",
         [](const TempDir& d) {
             // Both titles are recognised by their metadata, so the refusal is about the
             // executable and not about a missing title.
             make_title_folder(d / "b", {kBaseId, 0, std::nullopt});
             make_title_folder(d / "u", {kUpdateId, 32, std::nullopt});
             return Paths{d / "b", d / "u"};
         },
         [](const TempDir&) {
             return std::string("The game's executable (code/TNRQ_Cafe_US.rpx) is missing from the dump.");
         }},
        {"an executable larger than any can be",
         [](const TempDir& d) {
             // The fixture writes an empty executable, which the next line stretches to one byte
             // over the limit without filling the disk.
             make_title_folder(d / "b", {kBaseId, 32, Bytes{}});
             stdfs::resize_file(d / "b/code" / kExeName, kMaxExecutableSize + 1);  // sparse
             return Paths{d / "b"};
         },
         [](const TempDir&) { return std::string("Cannot read the game's executable."); }},
        {"wrong digest, no update",
         [](const TempDir& d) {
             // With no update present, a wrong digest is put down to the missing update, and the
             // message asks for it instead of calling the dump damaged.
             make_title_folder(d / "b", {kBaseId, 0, old_exe()});
             return Paths{d / "b"};
         },
         [](const TempDir&) {
             return std::string(
                 "The update (v32, title 0005000e1c4b7a00) is missing. Add the update folder, or a "
                 ".wua that includes it.");
         }},
        {"wrong digest, update of version 32",
         [](const TempDir& d) {
             WuaWriter w;
             // The base has the accepted executable and is still refused, because the update's
             // copy takes its place. Falling back to the base would wrongly accept this dump.
             add_title(w, "b", {kBaseId, 0, good_exe()});
             add_title(w, "u", {kUpdateId, 32, old_exe()});
             w.write(d / "both.wua");
             return Paths{d / "both.wua"};
         },
         [old_digest](const TempDir&) {
             return "The game's executable does not match the US v32 release (SHA-1 " + old_digest +
                    "). The dump may be modified or damaged: dump it again.";
         }},
        {"wrong digest, update of version 16",
         [](const TempDir& d) {
             make_title_folder(d / "b", {kBaseId, 0, good_exe()});
             // The update is older than the required 32, so the message names its version instead
             // of the digest. Its version is read from meta.xml, where 16 is decimal; read as hex
             // it would be 22.
             make_title_folder(d / "u", {kUpdateId, 16, old_exe(), true});
             return Paths{d / "b", d / "u"};
         },
         [](const TempDir&) {
             return std::string("Found update v16; this port needs update v32, the last one.");
         }},
        {"a missing second path after a valid first",
         [](const TempDir& d) {
             // The first path alone would be accepted, so this shows that the remaining paths are
             // still checked.
             make_title_folder(d / "b", {kBaseId, 32, good_exe()});
             return Paths{d / "b", d / "gone"};
         },
         [](const TempDir& d) { return quoted(d / "gone") + " does not exist."; }},
        {"the first refusal ends validation",
         [](const TempDir& d) {
             // Both paths are bad, and the message must be about the first one only.
             write_text(d / "g.wud", "x");
             return Paths{d / "g.wud", d / "gone"};
         },
         [enc](const TempDir&) { return "\"g.wud\": " + enc; }},
    };
    for (const Refusal& row : rows) {
        // A new folder for each row keeps the files of one case from being found by the next. make
        // must run before validation, as it creates what the paths point to.
        TempDir dir;
        Paths paths = row.make(dir);
        EXPECT_EQ(refusal(paths), row.message(dir)) << row.what;
    }
}

// An archive may claim an executable of up to 2^48 bytes; sizes no executable can have
// are refused, not allocated.
TEST(DumpValidation, ArchiveClaimingAHugeExecutableIsRefused) {
    TempDir dir;
    WuaWriter w;
    add_title(w, "b", {kBaseId, 32, Bytes{1, 2, 3}});
    Bytes wua = *w.build();
    // Give the stream room for the claim (64 GiB, more than this machine's memory):
    // enough offset records to cover it.
    const uint64_t claimed = uint64_t{1} << 36;
    // One record covers 16 blocks of 64 KiB, which is 1 MiB. For 2^36 bytes that gives 65536
    // records, and one more leaves room past the end; at 40 bytes each the table is about 2.6 MB.
    const uint64_t records = claimed / (16 * 65536) + 1;
    Bytes table(wua.begin() + static_cast<std::ptrdiff_t>(section_offset(wua, kRecords)),
                wua.begin() +
                    static_cast<std::ptrdiff_t>(section_offset(wua, kRecords) + section_size(wua, kRecords)));
    // The archive's own records stay in front, so the blocks it really holds can still be found;
    // the added ones are zero.
    table.resize(records * 40, 0);
    wua = replace_section(wua, kRecords, table);
    std::string error;
    {
        write_file(dir / "huge.wua", wua);
        // Opened once before the claim is made, to learn which tree entry is the executable: a
        // node's index is also the index of its entry. The block closes this archive before the
        // file is written again.
        auto archive = WuaArchive::open(dir / "huge.wua", &error);
        ASSERT_TRUE(archive) << error;
        for (std::size_t i = 0; i < archive->nodes().size(); ++i) {
            if (archive->nodes()[i].name == kExeName) {
                std::size_t e = tree_entry(wua, i);
                // The two fields set to zero are the low and high parts of the file's offset.
                // Starting at 0 keeps the whole claim inside the room made above.
                set_be(wua, e + 4, 0, 4);
                set_be(wua, e + 14, 0, 2);
                // The size is 48 bits in two parts. For 2^36 the low 32 bits are 0 and the high 16
                // bits are 16.
                set_be(wua, e + 8, claimed & 0xFFFFFFFF, 4);
                set_be(wua, e + 12, claimed >> 32, 2);
            }
        }
    }
    write_file(dir / "huge.wua", wua);
    // Proves that the changed archive still opens and reports the claimed size. Without this, the
    // refusal below could come from a damaged archive and not from the size limit.
    ASSERT_EQ(WuaArchive::open(dir / "huge.wua")->subtree("b/code")->stat(kExeName)->size, claimed);
    EXPECT_EQ(refusal({dir / "huge.wua"}), "Cannot read the game's executable.");
}

}  // namespace
}  // namespace tnrx::fs
