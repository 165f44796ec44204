// The variables' number reader: the C library's reading with 32-bit results that saturate,
// the end it reports, and the C locale's decimal point.
#include "platform/env_numbers.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/scoped_env.h"

namespace {

using tnrx::env::Var;

// Digits beyond the limit are still consumed, so the 23-digit text reports 23 characters. Negation
// applies to values in range: -5 gives 4294967296 - 5 = 4294967291, while -4294967297 saturates.
// Leading spaces count as read, and base 0 takes the base from the prefix, so 010 is 8.
TEST(EnvNumbers, UnsignedReadsSaturateBeyond32Bits) {
    const struct {
        const char* text;
        int base;
        uint32_t value;
        size_t used;  // characters read
    } cases[] = {
        {"4294967295", 10, 4294967295u, 10},
        {"4294967296", 10, 4294967295u, 10},
        {"4294967297", 10, 4294967295u, 10},
        {"99999999999999999999999", 10, 4294967295u, 23},
        {"-1", 10, 4294967295u, 2},  // a sign negates modulo 2^32
        {"-5", 10, 4294967291u, 2},
        {"-4294967297", 10, 4294967295u, 11},
        {"  7,8", 10, 7, 3},
        {"12abc", 10, 12, 2},
        {"abc", 10, 0, 0},
        {"", 10, 0, 0},
        {"-", 10, 0, 0},
        {"1FFFFFFFF", 16, 4294967295u, 9},
        {"0x10", 16, 16, 4},
        {"0x20", 0, 32, 4},
        {"010", 0, 8, 3},
        {"0x100000001", 0, 4294967295u, 11},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(tnrx::env::read_u32(c.text, c.base, &end), c.value) << c.text;
        // Where no number is found the end must be the start of the text, even after a lone sign.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
}

// Both ends of the range clamp, with all digits consumed. Reading 1920x1080 stops at the x, from
// where a caller can go on.
TEST(EnvNumbers, SignedReadsHoldToTheRange) {
    const struct {
        const char* text;
        int32_t value;
        size_t used;
    } cases[] = {
        {"1920x1080", 1920, 4},
        {"-5", -5, 2},
        {"2147483647", 2147483647, 10},
        {"2147483648", 2147483647, 10},
        {"-2147483648", INT32_MIN, 11},
        {"-2147483649", INT32_MIN, 11},
        {"99999999999999999999", 2147483647, 20},
        {"x", 0, 0},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(tnrx::env::read_i32(c.text, 10, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
}

TEST(EnvNumbers, RealsReadWithAPointWhateverTheLocale) {
    // A locale with a decimal comma, where one is installed, must not change the reading.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The first installed locale wins, and C closes the list as the one that is always there.
    // Under a decimal comma, strtod would read 1,5 as 1.5 and stop 0.2 at its point.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    const struct {
        const char* text;
        double value;
        size_t used;
    } cases[] = {{"0.2", 0.2, 3}, {"2.5s", 2.5, 3}, {"1,5", 1.0, 1}, {" -3", -3.0, 3}, {"abc", 0.0, 0}};
    for (const auto& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(tnrx::env::read_real(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are non-fatal, so a failed one still reaches this line.
    std::setlocale(LC_NUMERIC, before.c_str());
}

// The last argument is returned only for an absent variable. A set one goes by its text, with the
// same saturation as read_u32: 4294967297 becomes 4294967295.
TEST(EnvNumbers, AVariableReadsAsItsTextOrTheAbsentValue) {
    ScopedEnv env;
    env.unset("TNRX_EXIT_AFTER_FRAMES");
    EXPECT_EQ(tnrx::env::u32(Var::exit_after_frames, 10, 7), 7u);
    env.set("TNRX_EXIT_AFTER_FRAMES", "4294967297");
    EXPECT_EQ(tnrx::env::u32(Var::exit_after_frames, 10, 7), 4294967295u);
    env.unset("TNRX_EXIT_AFTER_SECONDS");
    EXPECT_EQ(tnrx::env::real(Var::exit_after_seconds, -1), -1);
    env.set("TNRX_EXIT_AFTER_SECONDS", "2.5");
    EXPECT_EQ(tnrx::env::real(Var::exit_after_seconds), 2.5);
}

}  // namespace
