// Number, select and token helpers of the assembler's text form.
#include "latte/asm/asm_text.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tnrx::latte::asm_text {

void fail(const std::string& text) { throw AsmFailure(text); }

// The result points into the caller's text and is valid no longer than that text. A view of
// nothing but white space comes back empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A run of separators counts as one, so "R1.x, R2.y" gives two tokens and no token is ever empty.
std::vector<std::string> tokens(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has no specified content, so it's cleared before it is used
            // again.
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

namespace {
// Accepts an optional sign and a magnitude of up to 32 bits, and leaves v untouched on failure.
// The sign is taken off first, so "-0x10" gives -16.
bool parse_int64(std::string_view s, int64_t& v) {
    std::string text(s);
    if (text.empty()) return false;
    const char* p = text.c_str();
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        ++p;
    }
    // The base is chosen here, not by strtoull, so a leading zero doesn't mean octal: "010" is 10.
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long u = std::strtoull(p, &end, base);
    // Characters left after the digits, a strtoull range error and anything above 32 bits are all
    // refused.
    if (*end || errno || u > 0xFFFFFFFFull) return false;
    v = neg ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    return true;
}
}  // namespace

// The name in what goes into the error message. A result is at most max, so callers can narrow it
// to the field's width.
uint32_t parse_u(std::string_view s, uint64_t max, const char* what) {
    int64_t v = 0;
    if (!parse_int64(s, v) || v < 0 || static_cast<uint64_t>(v) > max)
        fail(format("%s '%.*s' is not a number from 0 to %llu", what, static_cast<int>(s.size()), s.data(),
                    static_cast<unsigned long long>(max)));
    return static_cast<uint32_t>(v);
}

int32_t parse_i(std::string_view s, int64_t min, int64_t max, const char* what) {
    int64_t v = 0;
    if (!parse_int64(s, v) || v < min || v > max)
        fail(format("%s '%.*s' is not a number from %lld to %lld", what, static_cast<int>(s.size()), s.data(),
                    static_cast<long long>(min), static_cast<long long>(max)));
    return static_cast<int32_t>(v);
}

// "1.0" gives 0x3F800000, "-1" gives 0xFFFFFFFF and "1.5f" loses its suffix before conversion.
uint32_t parse_word(std::string_view s) {
    const std::string text(s);
    // Hex is detected first because a number such as 0x1E contains an 'E' that would otherwise
    // look like an exponent.
    const bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
    if (!hex && text.find_first_of(".eE") != std::string::npos) {
        char* end = nullptr;
        std::string body = text;
        if (!body.empty() && (body.back() == 'f' || body.back() == 'F')) body.pop_back();
        const float f = std::strtof(body.c_str(), &end);
        if (body.empty() || *end) fail(format("'%s' is not a literal word", text.c_str()));
        uint32_t w;
        // Copies the float's bit pattern; a cast would convert its value.
        std::memcpy(&w, &f, 4);
        return w;
    }
    int64_t v = 0;
    // Just the lower bound is tested, as parse_int64 already refuses anything above 0xFFFFFFFF.
    if (!parse_int64(s, v) || v < -2147483648ll) fail(format("'%s' is not a literal word", text.c_str()));
    return static_cast<uint32_t>(v);
}

// The position of a character is its select value, so "wzyx" parses to 3, 2, 1, 0. Reordering the
// string changes the encoding.
static constexpr char kSelectChars[] = "xyzw01?_";

void parse_selects(std::string_view s, uint8_t out[4]) {
    if (s.size() != 4)
        fail(format("select '%.*s' needs four of xyzw01?_", static_cast<int>(s.size()), s.data()));
    for (int i = 0; i < 4; ++i) {
        const char* at = std::strchr(kSelectChars, s[i]);
        // strchr also matches the terminating zero, so a zero character in the input has to be
        // refused separately.
        if (!at || !*at)
            fail(format("select '%.*s' needs four of xyzw01?_", static_cast<int>(s.size()), s.data()));
        out[i] = static_cast<uint8_t>(at - kSelectChars);
    }
}

std::string select_text(const uint8_t sel[4]) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += kSelectChars[sel[i] & 7];
    return s;
}

// Splits at the first '=', so later ones stay in the value. "addr=" has has_value set with an
// empty value, unlike a bare "addr".
Flag split_flag(const std::string& token) {
    Flag f;
    const auto eq = token.find('=');
    if (eq == std::string::npos) {
        f.key = token;
    } else {
        f.key = token.substr(0, eq);
        f.value = token.substr(eq + 1);
        f.has_value = true;
    }
    return f;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string format(const char* fmt, ...) {
    // Longer results are cut to 511 characters; vsnprintf still terminates them.
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

}  // namespace tnrx::latte::asm_text
