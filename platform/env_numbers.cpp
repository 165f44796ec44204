/*
 * Reads integers and reals from text in a fixed C locale, whatever locale the process has set.
 * Both integer readers share read_magnitude, which separates sign from size so that each can apply
 * its own 32-bit limits. The Var overloads fetch the text through value and pass it to these
 * readers.
 */
#include "platform/env_numbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace tnrx::env {
namespace {

locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The sign and the magnitude as strtoull reads them; false when no digit was read or the
// magnitude does not fit 64 bits.
struct Magnitude {
    bool negative = false;
    bool fits = true;
    unsigned long long value = 0;
};

Magnitude read_magnitude(const char* text, int base, const char** end) {
    Magnitude m;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // strtoull reports no sign, so it is picked up here, past the same white space.
    m.negative = *p == '-';
    char* stop = nullptr;
    errno = 0;
    const unsigned long long v = strtoull_l(text, &stop, base, c_locale());
    const char* after = stop == nullptr ? text : stop;
    if (end) *end = after;
    if (after == text) return m;
    // strtoull negates a signed value itself; undo that to see the magnitude.
    m.fits = errno != ERANGE;
    // For "-5" strtoull gives 2^64 - 5, and subtracting that from 0 gives back 5.
    m.value = m.negative ? 0ull - v : v;
    return m;
}

}  // namespace

uint32_t read_u32(const char* text, int base, const char** end) {
    const Magnitude m = read_magnitude(text, base, end);
    if (!m.fits || m.value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const uint32_t v = static_cast<uint32_t>(m.value);
    // "-1" becomes 4294967295.
    return m.negative ? 0u - v : v;
}

int32_t read_i32(const char* text, int base, const char** end) {
    const Magnitude m = read_magnitude(text, base, end);
    constexpr unsigned long long kMax = std::numeric_limits<int32_t>::max();
    if (m.negative) {
        // The negative side reaches one further: 2147483648 is still in range here.
        if (!m.fits || m.value > kMax + 1) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(-static_cast<long long>(m.value));
    }
    if (!m.fits || m.value > kMax) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(m.value);
}

double read_real(const char* text, const char** end) {
    char* stop = nullptr;
    const double v = strtod_l(text, &stop, c_locale());
    if (end) *end = stop == nullptr ? text : stop;
    return v;
}

uint32_t u32(Var v, int base, uint32_t absent) {
    const char* text = value(v);
    // Only an unset variable gives absent; text without a number reads as 0.
    return text ? read_u32(text, base) : absent;
}

double real(Var v, double absent) {
    const char* text = value(v);
    return text ? read_real(text) : absent;
}

}  // namespace tnrx::env
