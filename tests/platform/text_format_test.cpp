// printf into a string: texts shorter and longer than the first try's room, at its edge,
// appended after what the string held. The text of a file escaped for a report: controls
// and bytes that are no UTF-8 escaped, UTF-8 kept.
#include "platform/text_format.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(AppendFormat, TakesTextsOfEveryLengthAfterWhatTheStringHeld) {
    for (const size_t length : {0u, 1u, 255u, 256u, 257u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string word(length, 'w');
        std::string out = "head:";
        ASSERT_TRUE(tnrx::platform::append_format(out, "%s|%d", word.c_str(), 42));
        EXPECT_EQ(out, "head:" + word + "|42");
    }
}

TEST(EscapedForReport, EscapesWhatATerminalWouldActOnAndKeepsUtf8) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"plain", "render_scale=1.5", "render_scale=1.5"},
        {"an escape sequence", "\x1b[31mred", "\\x1b[31mred"},
        {"bytes that are no UTF-8", "a\xff\xfe", "a\\xff\\xfe"},
        {"a NUL and what follows it", "a\0b"s, "a\\x00b"},
        {"carriage return, bell, DEL", "x\r\a\x7f", "x\\x0d\\x07\\x7f"},
        {"a tab stays", "a\tb", "a\tb"},
        {"UTF-8 of two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"a C1 control (CSI) in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"no-break space after the C1 range", "\xc2\xa0", "\xc2\xa0"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a sequence cut at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
        {"a lead byte before ASCII", "\xe2(x", "\\xe2(x"},
        // The text of an escape and the byte it stands for read differently.
        {"a backslash", "C:\\a\\x1b", "C:\\\\a\\\\x1b"},
        {"a backslash beside a real ESC", "\\\x1b", "\\\\\\x1b"},
    };
    for (const auto& c : cases) EXPECT_EQ(tnrx::platform::escaped_for_report(c.text), c.shown) << c.what;
}

}  // namespace
