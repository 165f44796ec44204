/*
 * Appends printf-style text to a string and makes arbitrary bytes fit to show in a report. The
 * variadic form passes its arguments to the va_list form, which does the formatting. Escaping
 * walks its input one UTF-8 sequence at a time, copying it or spelling it out in hex; the
 * ignored-line report is put together raw and escaped last.
 */
#include "platform/text_format.h"

#include <cstdio>

namespace tnrx::platform {

// No argument may point into out: growing it can move its buffer.
bool append_vformat(std::string& out, const char* format, va_list args) {
    constexpr size_t kFirstTry = 256;
    const size_t at = out.size();
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    out.resize(at + kFirstTry);
    const int n = std::vsnprintf(out.data() + at, kFirstTry, format, args);
    // n leaves out the terminating NUL: 255 characters fit the first try, while 256 are formatted
    // again with room for 257 bytes.
    if (n >= 0 && static_cast<size_t>(n) >= kFirstTry) {
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    out.resize(n >= 0 ? at + static_cast<size_t>(n) : at);
    return n >= 0;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `rest` (not empty), 0 when none:
// no overlong form, no surrogate, nothing past U+10FFFF.
size_t utf8_length(std::string_view rest) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they end in the last branch, as
    // stray continuation bytes do.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) low = 0xA0;
        // ED A0 80 would be the surrogate U+D800.
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is never read past
    // it.
    if (rest.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

void append_escaped_byte(std::string& out, unsigned char b) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

}  // namespace

std::string escaped_for_report(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[at]);
        const size_t n = utf8_length(text.substr(at));
        // An invalid byte is escaped alone and decoding resumes at the next one: E2 82 41 becomes
        // \xe2\x82A.
        const size_t take = n == 0 ? 1 : n;
        // C1 controls are two bytes in UTF-8, which a terminal may still act on.
        const bool control = (b < 0x20 && b != '\t') || b == 0x7F ||
                             (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
        if (n == 0 || control) {
            for (size_t i = 0; i < take; ++i)
                append_escaped_byte(out, static_cast<unsigned char>(text[at + i]));
        } else if (b == '\\') {
            out += "\\\\";  // else the text "\x1b" would read as an escaped ESC
        } else {
            out.append(text, at, take);
        }
        at += take;
    }
    return out;
}

bool append_format(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = append_vformat(out, format, args);
    va_end(args);
    return ok;
}

std::string ignored_line_report(const std::string& file, int line, std::string_view text,
                                std::string_view why) {
    std::string told = file + ":" + std::to_string(line) + ": ignored \"";
    told.append(text);
    told += "\": ";
    told.append(why);
    // Escaping the whole line covers the file name and the reason too.
    return escaped_for_report(told);
}

}  // namespace tnrx::platform
