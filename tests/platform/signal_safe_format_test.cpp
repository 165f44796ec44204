/*
 * Checks a fixed-capacity line builder against the C library: numbers and pointers must read as
 * snprintf writes them, and text past the capacity is dropped.
 */
#include "platform/signal_safe_format.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using tnrx::platform::SignalSafeLine;

namespace {

std::string str(const SignalSafeLine& l) { return std::string(l.data(), l.size()); }

TEST(SignalSafeLine, NumbersAsPrintfWouldWriteThem) {
    struct Case {
        uint64_t value;
        int digits;
        const char* fmt;
    };
    // The digit count is a minimum: 0x2000004 at 8 gives 02000004, while ~0 at 1 still gives all
    // 16 digits.
    const Case cases[] = {{0x2000004, 8, "%08llX"}, {0, 8, "%08llX"}, {0xFFFFFFFF, 8, "%08llX"},
                          {0x1234, 1, "%llX"},      {0, 1, "%llX"},   {~0ull, 1, "%llX"}};
    for (const Case& c : cases) {
        char want[64];
        std::snprintf(want, sizeof want, c.fmt, static_cast<unsigned long long>(c.value));
        SignalSafeLine l;
        EXPECT_EQ(str(l.hex(c.value, c.digits)), want);
    }
    SignalSafeLine d;
    EXPECT_EQ(str(d.decimal(0).text(" ").decimal(18446744073709551615ull)), "0 18446744073709551615");
}

TEST(SignalSafeLine, PointersMatchTheLibraryPercentP) {
    // Null is a case of its own, since glibc prints it as (nil), not 0x0.
    for (const void* p : {static_cast<const void*>(nullptr), reinterpret_cast<const void*>(0x7f12ab340010),
                          reinterpret_cast<const void*>(1)}) {
        char want[64];
        std::snprintf(want, sizeof want, "%p", p);
        SignalSafeLine l;
        EXPECT_EQ(str(l.pointer(p)), want);
    }
}

TEST(SignalSafeLine, DropsTextBeyondCapacity) {
    SignalSafeLine l;
    std::string big(2000, 'x');
    // The first 512 characters fill the line, so the later append adds nothing.
    l.text(big.c_str()).text("tail");
    EXPECT_EQ(l.size(), 512u);
    EXPECT_EQ(str(l), std::string(512, 'x'));
}

}  // namespace
