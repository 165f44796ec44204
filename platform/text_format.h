// printf into a string of whatever length the text needs: formatted into room the string
// is given, and again at its full length when it is longer. And the text of a file shown
// in a line for the terminal or log.txt, with what a terminal would act on escaped. Any
// thread.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace tnrx::platform {

// Appends the formatted text to `out`; false (out unchanged) when the format fails.
bool append_vformat(std::string& out, const char* format, va_list args);
bool append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// `text` with every control byte but the tab (C0, DEL, and the C1 controls U+0080 to
// U+009F), and every byte that is not part of valid UTF-8, written as \x followed by two
// lower-case hex digits, byte by byte; a backslash is doubled, so that an escape and the
// same text in the file read differently; other valid UTF-8 stays as it is. A NUL becomes
// \x00, so the result is a C string's whole text.
std::string escaped_for_report(std::string_view text);

// A reader's report of a line of its file that it did not take, escaped as above:
// "<file>:<line>: ignored "<text>": <why>".
std::string ignored_line_report(const std::string& file, int line, std::string_view text,
                                std::string_view why);

}  // namespace tnrx::platform
