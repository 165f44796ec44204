// Guest printf: where each argument comes from (registers, pairs, the guest stack), what
// reaches the host formatter, and what is copied, dropped or capped.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

#include "os/common/guest_printf.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::os::format_guest_printf;

// Runs the guest printf formatter over tables of cases: a setup function fills registers and stack
// words, format_case writes the format text and formats it, and the test compares the result with
// the expected text. Each case gets a zeroed context, but guest memory is shared and keeps earlier
// words, so a case must write every stack word it reads. The addresses lie 0x1000 apart so that
// stack, format and strings don't overlap.
constexpr uint32_t kFormat = kScratch + 0x2000;
constexpr uint32_t kStack = kScratch + 0x1000;  // r1; the parameter area starts at r1 + 8
constexpr uint32_t kText = kScratch + 0x3000;
constexpr uint32_t kLongText = kScratch + 0x4000;

struct Case {
    const char* what;
    const char* format;
    std::function<void(GuestContext&)> setup;
    std::string expected;
};

// The setup runs after r1 is set and before the format is written, so text it put at kFormat would
// be lost. The final 4 names r4 as the first general register to take arguments from.
std::string format_case(const Case& c) {
    guest_env();
    GuestContext ctx{};
    ctx.r[1] = kStack;
    c.setup(ctx);
    put_cstring(kFormat, c.format);
    return format_guest_printf(&ctx, kFormat, 4);
}

TEST(GuestPrintf, ArgumentsComeFromRegistersPairsAndTheStack) {
    const Case cases[] = {
        {"float then int", "%5.2f %d",
         [](GuestContext& c) {
             c.f[1].ps0 = 3.14159;
             c.r[4] = 7;
         },
         " 3.14 7"},
        {"ninth double from the stack, aligned to 8", "%d%d%d%d%d%d%d|%d|%g%g%g%g%g%g%g%g|%g",
         [](GuestContext& c) {
             // Seven integers fill r4 to r10 and eight doubles fill f1 to f8. The eighth integer
             // uses r1 + 8, which leaves r1 + 12 next; the ninth double needs 8-byte alignment and
             // moves to r1 + 16.
             for (unsigned i = 0; i < 7; ++i) c.r[4 + i] = 1 + i;
             put_be32(kStack + 8, 8);  // eighth integer: first stack word
             for (unsigned k = 1; k <= 8; ++k) c.f[k].ps0 = k;
             put_be64(kStack + 16, std::bit_cast<uint64_t>(9.5));  // skips kStack + 12
         },
         "1234567|8|12345678|9.5"},
        {"%llx takes the odd-aligned pair r5:r6, %d then r7", "%llx %d",
         [](GuestContext& c) {
             // A 64-bit value starts at an odd register, high word first, so r4 is passed over and
             // 0xDEAD must not show up.
             c.r[4] = 0xDEAD;
             c.r[5] = 0x12345678;
             c.r[6] = 0x9ABCDEF0;
             c.r[7] = 42;
         },
         "123456789abcdef0 42"},
        {"a pair that no longer fits goes to the stack and r10 is skipped", "%d%d%d%d%d%d|%llx|%d",
         [](GuestContext& c) {
             // Six integers take r4 to r9, leaving r10 alone, too little for a pair. The pair goes
             // to r1 + 8, and the last integer follows at r1 + 16 instead of going back to r10.
             for (unsigned i = 0; i < 6; ++i) c.r[4 + i] = 1 + i;
             c.r[10] = 0xBAD;
             put_be64(kStack + 8, 0x1122334455667788ull);
             put_be32(kStack + 16, 9);
         },
         "123456|1122334455667788|9"},
        {"negative 64-bit", "%lld",
         [](GuestContext& c) {
             c.r[5] = 0xFFFFFFFF;
             c.r[6] = 0xFFFFFFFE;
         },
         "-2"},
        {"guest long is 32 bits; h keeps its meaning", "%ld|%lu|%hx|%zd",
         [](GuestContext& c) {
             // Read as a 64-bit host long, the first value would print 4294967295; -1 shows that
             // it is taken as a signed 32-bit word.
             c.r[4] = 0xFFFFFFFF;
             c.r[5] = 0xFFFFFFFF;
             c.r[6] = 0x12345678;
             c.r[7] = 0xFFFFFFFE;
         },
         "-1|4294967295|5678|-2"},
        {"flags, width and precision", "%+d|%08.3f|%#x|% d|%-4d|",
         [](GuestContext& c) {
             c.r[4] = 5;
             c.f[1].ps0 = 3.14159;
             c.r[5] = 255;
             c.r[6] = 7;
             c.r[7] = 3;
         },
         "+5|0003.142|0xff| 7|3   |"},
        {"%p, %% and %c", "%p|%5%|%c|%-3c|",
         [](GuestContext& c) {
             c.r[4] = 0xABCD;
             // Only the low byte counts for %c: 0x141 gives 0x41, 'A'. The %5% before it takes no
             // register.
             c.r[5] = 0x141;
             c.r[6] = 'B';
         },
         "0x0000ABCD|%|A|B  |"},
        {"%c of 0 ends the text as the guest's string would", "ab%-3c|%d|",
         [](GuestContext& c) {
             c.r[4] = 0x100;
             c.r[5] = 5;
         },
         "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_case(c), c.expected) << c.what;
}

TEST(GuestPrintf, StringsAreBoundedAndNeverFormats) {
    guest_env();
    put_cstring(kText, "ab");
    put_cstring(kText + 0x10, "abcdef");
    put_cstring(kText + 0x20, "%n%s%x");
    const Case cases[] = {
        {"%s of 0 is empty", "[%s]", [](GuestContext& c) { c.r[4] = 0; }, "[]"},
        {"%-6s pads on the right", "[%-6s]", [](GuestContext& c) { c.r[4] = kText; }, "[ab    ]"},
        {"%6s pads on the left", "[%6s]", [](GuestContext& c) { c.r[4] = kText; }, "[    ab]"},
        {"precision cuts", "[%.3s]", [](GuestContext& c) { c.r[4] = kText + 0x10; }, "[abc]"},
        {"guest text with conversions is printed as text", "[%s]",
         [](GuestContext& c) { c.r[4] = kText + 0x20; }, "[%n%s%x]"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_case(c), c.expected) << c.what;
}

TEST(GuestPrintf, UnknownConversionsAreCopiedAndUnfinishedOnesDropped) {
    const Case cases[] = {
        {"%n and %a are copied and consume nothing", "%n|%a|%d", [](GuestContext& c) { c.r[4] = 5; },
         "%n|%a|5"},
        {"* is the conversion", "%*d|%d", [](GuestContext& c) { c.r[4] = 3; }, "%*d|3"},
        {"malformed flags are text, never a host format", "%5-d|%d",
         [](GuestContext& c) {
             // Unlike %n, the malformed conversion uses up an argument although it is printed as
             // text, so %d gets 2 from r5.
             c.r[4] = 1;
             c.r[5] = 2;
         },
         "%5-d|2"},
        {"trailing %", "abc%", [](GuestContext&) {}, "abc"},
        {"trailing %08", "abc%08", [](GuestContext&) {}, "abc"},
        {"trailing length modifier", "abc%ll", [](GuestContext&) {}, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_case(c), c.expected) << c.what;

    // A format address of 0 gives an empty string; format_case can't show this, as it passes
    // kFormat.
    GuestContext ctx{};
    EXPECT_EQ(format_guest_printf(&ctx, 0, 4), "");
}

// The cap applies to each conversion, not to the whole text, so the < and > around it survive.
// Padding counts towards it: width 600 keeps 511 spaces and loses the digit, and width 1200 over
// 1000 characters gives 200 spaces and then 311 x.
TEST(GuestPrintf, OverlongConversionsAreCappedAt511Bytes) {
    guest_env();
    put_cstring(kLongText, std::string(1000, 'x'));
    const Case cases[] = {
        {"width", "<%600d>", [](GuestContext& c) { c.r[4] = 1; }, "<" + std::string(511, ' ') + ">"},
        {"left-justified width", "<%-600d>", [](GuestContext& c) { c.r[4] = 1; },
         "<1" + std::string(510, ' ') + ">"},
        {"precision", "<%.2000d>", [](GuestContext& c) { c.r[4] = 1; }, "<" + std::string(511, '0') + ">"},
        {"huge width is clamped, not spun", "<%2000000000d>", [](GuestContext& c) { c.r[4] = 1; },
         "<" + std::string(511, ' ') + ">"},
        {"long string", "<%s>", [](GuestContext& c) { c.r[4] = kLongText; },
         "<" + std::string(511, 'x') + ">"},
        {"width above 511 over a long string keeps its padding", "<%1200s>",
         [](GuestContext& c) { c.r[4] = kLongText; },
         "<" + std::string(200, ' ') + std::string(311, 'x') + ">"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_case(c), c.expected) << c.what;
}

TEST(GuestPrintf, StringAtTheEndOfTheAddressSpaceStopsThere) {
    GuestMemory& m = guest_env();
    // This page ends exactly at 4 GB, so a string at 0xFFFFFFF8 has 8 bytes before its address
    // would wrap to 0.
    ASSERT_TRUE(m.commit_guest_range(0xFFFFF000, 0x1000));
    std::memset(m.base + 0xFFFFF000, 'z', 0x1000);  // no NUL before 4 GB
    GuestContext ctx{};
    ctx.r[1] = kStack;
    ctx.r[4] = 0xFFFFFFF8;
    put_cstring(kFormat, "[%s]");
    EXPECT_EQ(format_guest_printf(&ctx, kFormat, 4), "[zzzzzzzz]");
    EXPECT_EQ(tnrx::os::read_guest_cstring(0xFFFFFFFC), "zzzz");
}

}  // namespace
