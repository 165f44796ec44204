/*
 * Parses a decimal number with the results of a 32-bit strtoul, whatever the width of the host's
 * unsigned long.
 */
#include "game/guest_number_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tnrx::game {

uint32_t read_u32_number(const char* text, const char** end) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    char* stop = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &stop, 10);
    *end = stop;
    if (stop == text) return 0;
    // strtoull returns "-5" already negated in 64 bits; negating again gives 5 for the range
    // check, and the final result is 0xFFFFFFFB.
    const unsigned long long magnitude = negative ? 0ull - value : value;
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFF;
    const uint32_t m = static_cast<uint32_t>(magnitude);
    return negative ? 0u - m : m;
}

}  // namespace tnrx::game
