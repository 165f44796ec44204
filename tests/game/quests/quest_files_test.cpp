// Quest files and their readers: the file name rule and the kinds, titles, pack modes,
// the pack.json field search and the bounded description reader.
#include "game/quests/quest_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fixtures/temp_folder.h"
#include "tests/game/quests/quest_fixtures.h"

namespace {

using namespace tnrx::game;
using quest_fixtures::quest_bytes;
using quest_fixtures::write_file;
using quest_fixtures::write_text;

// One to seven digits pass and eight do not. The match is case-sensitive and covers the whole
// name, so a leading ".." or a trailing ".bak" fails. The start value 7777 is no expected id, so a
// parser that accepts a name without setting the id is caught.
TEST(QuestFiles, FileNameRule) {
    struct Case {
        const char* name;
        bool ok;
        uint32_t id;
    };
    const Case cases[] = {
        {"q_1.quest", true, 1},         {"q_0042.quest", true, 42},     {"q_1234567.quest", true, 1234567},
        {"q_60000.quest", true, 60000}, {"q_12345678.quest", false, 0}, {"q_.quest", false, 0},
        {"Q_1.quest", false, 0},        {"q_1.QUEST", false, 0},        {"q_1.quest.bak", false, 0},
        {"q_1x.quest", false, 0},       {"q_1.ques", false, 0},         {"q_1..quest", false, 0},
        {"..q_1.quest", false, 0},      {"q_-1.quest", false, 0},       {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t id = 7777;
        EXPECT_EQ(parse_quest_file_name(c.name, id), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.name;
        }
    }
    // The challenge range includes both its edges, 60000 and 69999; the ids one step outside it
    // are event quests.
    for (auto [id, challenge] : {std::pair{60000u, true}, {69999u, true}, {59999u, false}, {70000u, false}}) {
        EXPECT_EQ(is_challenge_quest(id), challenge) << id;
        EXPECT_STREQ(quest_kind_word(id), challenge ? "Challenge" : "Event");
    }
}

TEST(QuestFiles, TitleFromTheDataElseTheLabel) {
    // An empty title makes quest_bytes store length 0 in bytes 8 to 11, which are overwritten
    // here, low byte first. The filler from byte 12 on then serves as the title: length 200 in 212
    // bytes just fits (12 + 200), while length 29 in 40 bytes would need 41. The size must be at
    // least 12.
    const auto with_length = [](uint32_t length, size_t size) {
        std::vector<uint8_t> b = quest_bytes("", size, 'x');
        for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(length >> (8 * i));
        return b;
    };
    std::vector<uint8_t> nuls = quest_bytes(std::string(5, '\0'), 40);
    // The explicit count 6 keeps the two trailing NULs, which a plain literal would lose. They are
    // expected to be trimmed from the title; a title of NULs alone leaves nothing, so the label is
    // used.
    std::vector<uint8_t> padded = quest_bytes(std::string("Hunt\0\0", 6), 40);
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {quest_bytes("Great Hunt", 40), "Great Hunt"},
        {padded, "Hunt"},
        {nuls, "q_1.quest"},
        {with_length(0, 40), "q_1.quest"},
        {with_length(201, 400), "q_1.quest"},
        {with_length(200, 212), std::string(200, 'x')},
        {with_length(29, 40), "q_1.quest"},  // runs past the end
        {std::vector<uint8_t>{'Q', 'T', 'D', 'S'}, "q_1.quest"},
    };
    for (const auto& [data, title] : cases) EXPECT_EQ(QuestEntry(1, "q_1.quest", data, "f").title, title);
}

TEST(QuestFiles, PackModeNames) {
    EXPECT_STREQ(pack_mode_name(PackMode::all), "all");
    EXPECT_STREQ(pack_mode_name(PackMode::choose), "choose");
    EXPECT_STREQ(pack_mode_name(PackMode::off), "off");
    // A value outside the enumerators must still give a usable word, and that word is "choose".
    EXPECT_STREQ(pack_mode_name(static_cast<PackMode>(9)), "choose");
    EXPECT_EQ(parse_pack_mode("all", PackMode::off), PackMode::all);
    EXPECT_EQ(parse_pack_mode("off", PackMode::all), PackMode::off);
    EXPECT_EQ(parse_pack_mode("choose", PackMode::off), PackMode::choose);
    // Only the exact lower-case words count. The second argument comes back for other input, so a
    // parser that trimmed spaces or ignored case would return all here instead of off.
    for (const char* other : {"All", " all", "all ", "", "none"})
        EXPECT_EQ(parse_pack_mode(other, PackMode::off), PackMode::off) << other;
}

TEST(QuestFiles, JsonStringFieldIsAPlainSearch) {
    struct Case {
        const char* text;
        const char* field;
        const char* value;
    };
    const Case cases[] = {
        {R"({"name": "Big \"One\"", "author": "A\tB"})", "name", "Big \"One\""},
        {R"({"name": "x", "author": "A\tB"})", "author", "A\tB"},
        {R"({"name": "line\none"})", "name", "line\none"},
        {R"({"name": "back\\slash \u0041"})", "name", "back\\slash u0041"},
        // The field name occurs first as another field's value: the search starts there.
        {R"({"title": "name", "x": "first", "name": "second"})", "name", "first"},
        {R"({"name": "unterminated)", "name", "unterminated"},
        {"{\"name\": \"ends in \\", "name", "ends in \\"},
        {R"({"author": "x"})", "name", ""},
        {R"({"name" "no colon"})", "name", ""},
        {R"({"name": 12})", "name", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string_field(c.text, c.field), c.value) << c.text;
}

TEST(QuestFiles, DescriptionIsCutAtAWholeCharacterAndTrimmed) {
    TempFolder dir;
    struct Case {
        std::string content;
        std::string expected;
    };
    const std::string e_acute = "\xC3\xA9";
    // The limit counts bytes, not characters: 3999 + 2 passes 4000 and loses the accented letter,
    // 3998 + 2 fits exactly. A full byte order mark is dropped, but its first two bytes alone
    // stay, as nothing was cut there.
    const Case cases[] = {
        {std::string(5000, 'a'), std::string(4000, 'a')},
        {"\xEF\xBB\xBFHello\r\nworld\r\n \n", "Hello\nworld"},
        {"\xEF\xBB", "\xEF\xBB"},
        // A two-byte character across the 4000-byte cut is dropped whole.
        {std::string(3999, 'a') + e_acute + "tail", std::string(3999, 'a')},
        {std::string(3998, 'a') + e_acute + "tail", std::string(3998, 'a') + e_acute},
        // A four-byte character whose last byte would be cut.
        {std::string(3997, 'a') + "\xF0\x9F\x98\x80", std::string(3997, 'a')},
        {"", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path file = dir.path() / ("d" + std::to_string(n++) + ".txt");
        write_text(file, c.content);
        // n was already raised for the file name, so a failure that prints 1 concerns d0.txt.
        EXPECT_EQ(read_text_file(file), c.expected) << n;
    }
    EXPECT_EQ(read_text_file(dir.path() / "missing.txt"), "");
}

TEST(QuestFiles, ReadsRefuseFifosAndFoldersAndStayWithinTheirLimit) {
    TempFolder dir;
    const std::filesystem::path fifo = dir.path() / "pipe.txt";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_text_file(fifo), "");  // returns at once: nothing waits for a writer
    EXPECT_FALSE(read_file_prefix(fifo, 100).has_value());
    EXPECT_FALSE(read_file_prefix(dir.path(), 100).has_value());
    write_file(dir.path() / "big.bin", std::vector<uint8_t>(10000, 1));
    uint64_t size = 0;
    // The size output reports the whole file, not the part read, so a caller can tell that the
    // prefix is incomplete.
    const auto prefix = read_file_prefix(dir.path() / "big.bin", 100, &size);
    ASSERT_TRUE(prefix.has_value());
    EXPECT_EQ(prefix->size(), 100u);
    EXPECT_EQ(size, 10000u);
    // Unlike the prefix reader, this one refuses a file over the limit instead of cutting it; a
    // file of exactly the limit is read whole.
    EXPECT_TRUE(read_file_bytes(dir.path() / "big.bin", 9999).empty());
    EXPECT_EQ(read_file_bytes(dir.path() / "big.bin", 10000).size(), 10000u);
}

TEST(QuestFiles, PictureExtensionsInOrder) {
    TempFolder dir;
    EXPECT_TRUE(find_picture(dir.path(), "q_1").empty());
    // The files appear from least to most preferred, so each lookup has to pick a newer one over
    // those already there: jpg beats webp and bmp, then png beats jpg.
    write_text(dir.path() / "q_1.bmp", "b");
    EXPECT_EQ(find_picture(dir.path(), "q_1"), dir.path() / "q_1.bmp");
    write_text(dir.path() / "q_1.webp", "w");
    write_text(dir.path() / "q_1.jpg", "j");
    EXPECT_EQ(find_picture(dir.path(), "q_1"), dir.path() / "q_1.jpg");
    write_text(dir.path() / "q_1.png", "p");
    EXPECT_EQ(find_picture(dir.path(), "q_1"), dir.path() / "q_1.png");
}

}  // namespace
