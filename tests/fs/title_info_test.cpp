// Title metadata: the tag reader, both readings of title_version, and SHA-1 text.
#include <gtest/gtest.h>

#include "fs/game_image.h"
#include "tests/fs/fs_fixtures.h"

namespace tnrx::fs {
namespace {

using namespace test;

// The reader must check the character after a matched name, or `<title_idx>` would answer for
// `title_id`. Attributes are skipped and inner spaces kept. An element without its closing tag has
// no value, while an empty one has an empty value. The value ends at the next `<`, so
// `<a><b>x</b></a>` gives "" for `a`, not the nested markup.
TEST(XmlTagValue, FindsTheElementNotItsPrefixes) {
    struct Case {
        const char* text;
        const char* tag;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"<title_id>0005</title_id>", "title_id", "0005"},
        {"<title_id type=\"hexBinary\" length=\"8\">00050000</title_id>", "title_id", "00050000"},
        {"<title_idx>1</title_idx><title_id>2</title_id>", "title_id", "2"},
        {"<title_idx>1</title_idx>", "title_id", std::nullopt},
        {"<title_id> 12 </title_id>", "title_id", " 12 "},
        {"<title_id></title_id>", "title_id", ""},
        {"<title_id>unterminated", "title_id", std::nullopt},
        {"<title_id", "title_id", std::nullopt},
        {"<title", "title_id", std::nullopt},
        {"", "title_id", std::nullopt},
        {"<a><b>x</b></a>", "a", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xml_tag_value(c.text, c.tag), c.value) << c.text;
    }
}

TEST(ReadTitleInfo, VersionIsHexInAppXmlAndDecimalInMetaXml) {
    struct Case {
        const char* app_xml;   // null: none
        const char* meta_xml;  // null: none
        std::optional<std::pair<uint64_t, uint32_t>> result;
    };
    // The digits 20 in app.xml and 32 in meta.xml both give version 32. Parsing skips leading
    // spaces and stops at the first character that is no digit, so "  1f zz" is 0x1F. Read as hex,
    // 123456789 needs more than 32 bits and is clamped to 0xFFFFFFFF, not cut to 0x23456789. An
    // app.xml without a title_id hands over to meta.xml. An empty title_id still counts as found,
    // with the value 0.
    const Case cases[] = {
        {"<title_id>0005000E1C4B7A00</title_id><title_version>00000020</title_version>", nullptr,
         std::make_pair(0x0005000e1c4b7a00ull, 32u)},
        {nullptr, "<title_id>0005000e1c4b7a00</title_id><title_version>32</title_version>",
         std::make_pair(0x0005000e1c4b7a00ull, 32u)},
        {"<title_id>10</title_id>", nullptr, std::make_pair(0x10ull, 0u)},
        {"<title_id>10</title_id><title_version>  1f zz</title_version>", nullptr,
         std::make_pair(0x10ull, 0x1Fu)},
        {"<title_id>10</title_id><title_version>123456789</title_version>", nullptr,
         std::make_pair(0x10ull, 0xFFFFFFFFu)},
        {"<no_id/>", "<title_id>20</title_id><title_version>7</title_version>", std::make_pair(0x20ull, 7u)},
        {nullptr, "<title_id></title_id>", std::make_pair(0ull, 0u)},
        {"<no_id/>", "<nothing/>", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Without an entry named code there is no title at all, so it exists even in the cases
        // with no app.xml. Their result then depends on the metadata alone.
        std::filesystem::create_directories(dir / "code");
        if (c.app_xml) write_text(dir / "code/app.xml", c.app_xml);
        if (c.meta_xml) write_text(dir / "meta/meta.xml", c.meta_xml);
        auto info = read_title_info(make_host_tree(dir.path()), "here");
        // Once both sides agree on having a value, c.result can be dereferenced below.
        ASSERT_EQ(info.has_value(), c.result.has_value()) << (c.app_xml ? c.app_xml : c.meta_xml);
        if (!info) continue;
        EXPECT_EQ(info->title_id, c.result->first);
        EXPECT_EQ(info->version, c.result->second);
        EXPECT_EQ(info->location, "here");
        EXPECT_TRUE(info->tree);
    }
}

TEST(ReadTitleInfo, NeedsACodeEntry) {
    TempDir dir;
    write_text(dir / "meta/meta.xml", "<title_id>1</title_id>");
    EXPECT_FALSE(read_title_info(make_host_tree(dir.path()), "x"));
    // Only the name counts: a plain file called code is enough.
    write_text(dir / "code", "a file will do");
    EXPECT_TRUE(read_title_info(make_host_tree(dir.path()), "x"));
    EXPECT_FALSE(read_title_info(nullptr, "x"));
}

// An archive may claim a metadata file of up to 2^48 bytes: larger than any real one is
// passed over before anything is allocated for it.
TEST(ReadTitleInfo, OversizedAppXmlIsPassedOver) {
    // The limit is inclusive: 1,048,576 bytes are still read and give 0x10, one byte more falls
    // back to meta.xml and 0x20. The padding follows the closing tag, so only the size differs.
    for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        TempDir dir;
        std::string app = "<title_id>10</title_id>";
        app.resize(size, ' ');
        write_text(dir / "code/app.xml", app);
        write_text(dir / "meta/meta.xml", "<title_id>20</title_id>");
        auto info = read_title_info(make_host_tree(dir.path()), "x");
        ASSERT_TRUE(info) << size;
        EXPECT_EQ(info->title_id, size <= (1u << 20) ? 0x10u : 0x20u) << size;
    }
}

// The million bytes fill exactly 15,625 blocks of 64 bytes, so the final padding needs a block of
// its own.
TEST(Sha1Hex, StandardDigests) {
    EXPECT_EQ(sha1_hex("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    std::string million(1000000, 'a');
    EXPECT_EQ(sha1_hex(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

}  // namespace
}  // namespace tnrx::fs
