// Guest clocks, sleeping, calendar conversions and the reporting calls.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "os/time/coreinit_time.h"
#include "os/thread/guest_exit.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::os::kTicksPerSecond;

// The areas must not overlap while a call uses several of them. The record takes ten words of 4
// bytes, 40 in all, out of the 256 bytes before kFormat.
constexpr uint32_t kRecord = kScratch + 0x100;
constexpr uint32_t kFormat = kScratch + 0x200;
constexpr uint32_t kFile = kScratch + 0x300;

// Each helper starts from a zeroed GuestContext, loads the argument registers, calls the function
// by its guest name and reads the answer from registers or from guest memory.
class CoreinitTime : public ::testing::Test {
protected:
    // SetUp runs before each test, but the function-local static registers the calls just once per
    // process.
    void SetUp() override {
        guest_env();
        static bool registered = [] {
            tnrx::os::register_coreinit_time();
            return true;
        }();
        (void)registered;
    }

    // A 64-bit argument travels as a pair, high half in r3 and low half in r4: 0x100000002 becomes
    // 1 and 2.
    static void set_ticks(GuestContext& ctx, int64_t ticks) {
        ctx.r[3] = uint32_t(uint64_t(ticks) >> 32);
        ctx.r[4] = uint32_t(ticks);
    }
    // r3 is widened before the shift so that its bits reach the upper half. 0xFFFFFFFF in both
    // registers reads back as -1.
    static int64_t result_ticks(const GuestContext& ctx) {
        return int64_t((uint64_t(ctx.r[3]) << 32) | ctx.r[4]);
    }
    // The ten fields of the calendar record at kRecord.
    static std::vector<int32_t> record() {
        std::vector<int32_t> v;
        for (int i = 0; i < 10; ++i) v.push_back(int32_t(get_be32(kRecord + 4 * i)));
        return v;
    }
    // The vector must hold at least ten values, as the loop indexes it without a check.
    static void put_record(std::vector<int32_t> v) {
        for (int i = 0; i < 10; ++i) put_be32(kRecord + 4 * i, uint32_t(v[i]));
    }
    // The tick count fills r3 and r4, so the record's address goes into r5. The fields are copied
    // out of kRecord, which the next conversion in either direction overwrites.
    std::vector<int32_t> to_calendar(int64_t ticks) {
        GuestContext ctx{};
        set_ticks(ctx, ticks);
        ctx.r[5] = kRecord;
        call_hle("coreinit.OSTicksToCalendarTime", ctx);
        return record();
    }
    // The address goes in through r3 and the ticks come back in r3 and r4 of the same context.
    int64_t to_ticks(std::vector<int32_t> fields) {
        put_record(fields);
        GuestContext ctx{};
        ctx.r[3] = kRecord;
        call_hle("coreinit.OSCalendarTimeToTicks", ctx);
        return result_ticks(ctx);
    }
};

//                             sec min hour mday mon year wday yday ms us
TEST_F(CoreinitTime, CalendarOfTickZeroIs2000January1st) {
    // Months and days of the year count from 0, days of the month from 1, and weekday 6 is
    // Saturday with Sunday as 0.
    EXPECT_EQ(to_calendar(0), (std::vector<int32_t>{0, 0, 0, 1, 0, 2000, 6, 0, 0, 0}));
}

TEST_F(CoreinitTime, CalendarToTicksIgnoresWeekdayAndNormalisesMonths) {
    // Weekday 3 and day 200 both contradict 1 January, yet the result must still be 0.
    EXPECT_EQ(to_ticks({0, 0, 0, 1, 0, 2000, 3, 200, 0, 0}), 0);
    // Month 12 of 2000 is January 2001.
    EXPECT_EQ(to_ticks({0, 0, 0, 1, 12, 2000, 0, 0, 0, 0}), to_ticks({0, 0, 0, 1, 0, 2001, 0, 0, 0, 0}));
    EXPECT_EQ(to_ticks({0, 0, 0, 2, 0, 2000, 0, 0, 0, 0}), 86400 * kTicksPerSecond);
    // Years whose microseconds leave the 64-bit range saturate rather than wrap.
    EXPECT_EQ(to_ticks({0, 0, 0, 1, 0, -290000, 0, 0, 0, 0}), INT64_MIN);
}

TEST_F(CoreinitTime, CalendarRoundTrip) {
    // 2024-02-29 12:34:56.789 and 500 us: a Thursday, day 59 of the year.
    const int64_t ticks = to_ticks({56, 34, 12, 29, 1, 2024, 0, 0, 789, 500});
    // Weekday and day of the year went in as 0, so the 4 and 59 expected below must be worked out
    // from the date: 31 days of January plus 28 of February make 59.
    const std::vector<int32_t> back = to_calendar(ticks);
    EXPECT_EQ(std::vector<int32_t>(back.begin(), back.begin() + 9),
              (std::vector<int32_t>{56, 34, 12, 29, 1, 2024, 4, 59, 789}));
    EXPECT_NEAR(back[9], 500, 1);  // the tick conversions truncate
}

// The split into seconds has to round down: -0.5 s is second -1 plus 500 ms, not second 0 with
// -500 ms.
TEST_F(CoreinitTime, TimesBefore2000GetTheirOwnSecond) {
    // Half a second before 2000: 1999-12-31 23:59:59.500, a Friday, day 364.
    EXPECT_EQ(to_calendar(-kTicksPerSecond / 2),
              (std::vector<int32_t>{59, 59, 23, 31, 11, 1999, 5, 364, 500, 0}));
}

TEST_F(CoreinitTime, ClocksAndSystemInfo) {
    GuestContext ctx{};
    call_hle("coreinit.OSGetTime", ctx);
    // 946684800 is the Unix time of 2000-01-01 00:00 UTC, 10957 days of 86400 seconds after 1970.
    const double guest_unix = double(result_ticks(ctx)) / kTicksPerSecond + 946684800.0;
    // The host's time comes in whole seconds and is read after the guest's, hence the tolerance.
    EXPECT_NEAR(guest_unix, double(std::time(nullptr)), 2.0);

    call_hle("coreinit.OSGetSystemTime", ctx);
    const int64_t a = result_ticks(ctx);
    call_hle("coreinit.OSGetSystemTime", ctx);
    const int64_t b = result_ticks(ctx);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, a);
    EXPECT_LT(b, 600 * kTicksPerSecond);  // counted from process start

    call_hle("coreinit.OSGetSystemInfo", ctx);
    const uint32_t info = ctx.r[3];
    // This check is fatal because the reads below use the address.
    ASSERT_GE(info, GuestMemory::kHleAreaStart);
    EXPECT_EQ(info % 8, 0u);
    EXPECT_EQ(get_be32(info), 248'625'000u);
    EXPECT_EQ(get_be32(info + 4), 1'243'125'000u);
    // The two clock rates fill the first 8 bytes; the six words at offsets 8 to 28 must be zero.
    for (uint32_t off = 8; off < 32; off += 4) EXPECT_EQ(get_be32(info + off), 0u);
}

TEST_F(CoreinitTime, SleepTicks) {
    using clock = std::chrono::steady_clock;
    auto sleep = [&](int64_t ticks) {
        GuestContext ctx{};
        set_ticks(ctx, ticks);
        const auto t0 = clock::now();
        call_hle("coreinit.OSSleepTicks", ctx);
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    // A sleep never ends early; a loaded machine only makes it later, so the upper bound
    // is the first wrong length (twice the time) rather than a guess at the delay.
    const double one = sleep(kTicksPerSecond);
    EXPECT_GE(one, 1.0);
    EXPECT_LT(one, 2.0);
    EXPECT_GE(sleep(1), 0.001) << "a short sleep still takes a whole millisecond";
    // No time asks for no sleep at all: a thousand such calls that each slept the shortest
    // sleep (a millisecond) would take a second.
    for (int64_t none : {int64_t{0}, -kTicksPerSecond, INT64_MIN}) {
        // INT64_MIN is among the values because it has no positive counterpart: negating it would
        // overflow.
        double total = 0;
        for (int i = 0; i < 1000; ++i) total += sleep(none);
        EXPECT_LT(total, 1.0) << none;
    }
}

TEST_F(CoreinitTime, OSReportEndsEveryReportWithOneNewline) {
    // A missing newline is added and a present one is not doubled, so both texts print the same
    // line.
    for (const char* text : {"abc", "abc\n"}) {
        put_cstring(kFormat, text);
        GuestContext ctx{};
        ctx.r[3] = kFormat;
        testing::internal::CaptureStdout();
        call_hle("coreinit.OSReport", ctx);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[OSReport] abc\n") << text;
    }
    put_cstring(kFormat, "v=%d %s");
    put_cstring(kFile, "ok");
    GuestContext ctx{};
    ctx.r[3] = kFormat;
    // Variable arguments start in the register after the format, and %s takes a guest address.
    ctx.r[4] = 12;
    ctx.r[5] = kFile;
    testing::internal::CaptureStdout();
    call_hle("coreinit.OSReport", ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[OSReport] v=12 ok\n");
}

TEST_F(CoreinitTime, OSPanicPrintsAndThrowsGuestExit) {
    put_cstring(kFile, "game.cpp");
    put_cstring(kFormat, "bad %s %d");
    // The format needs 10 bytes with its terminator, so it ends well before the argument string
    // 0x40 bytes on.
    put_cstring(kFormat + 0x40, "state");
    GuestContext ctx{};
    ctx.r[3] = kFile;
    ctx.r[4] = 0xFFFFFFFF;  // the line is unsigned
    // File, line and format take r3 to r5, which leaves r6 as the first variable argument.
    ctx.r[5] = kFormat;
    ctx.r[6] = kFormat + 0x40;
    ctx.r[7] = 3;
    testing::internal::CaptureStderr();
    // Starting from 0 means that the final check for -1 can pass only by way of the catch block.
    int code = 0;
    try {
        call_hle("coreinit.OSPanic", ctx);
        // A non-fatal failure lets the test go on and end the capture of stderr.
        ADD_FAILURE() << "OSPanic returned";
    } catch (const tnrx::os::GuestExit& e) {
        code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[OSPanic] game.cpp:4294967295: bad state 3\n");
    EXPECT_EQ(code, -1);
}

// The statement runs in a child process, whose exit code keeps only the low 8 bits: -1 is seen as
// 255. A null file name prints as empty text before the line number.
TEST_F(CoreinitTime, OSPanicOnAHostThreadEndsTheRun) {
    put_cstring(kFormat, "boom");
    EXPECT_EXIT(
        {
            std::thread t([] {
                // An exception that left the thread's function would end the process through
                // std::terminate, not with an exit code.
                tnrx::os::run_guest_code([] {
                    GuestContext ctx{};
                    ctx.r[3] = 0;  // no file name
                    ctx.r[4] = 7;
                    ctx.r[5] = kFormat;
                    call_hle("coreinit.OSPanic", ctx);
                });
            });
            t.join();
        },
        testing::ExitedWithCode(255), "\\[OSPanic\\] :7: boom\nguest thread 70000000 called exit\\(-1\\)");
}

}  // namespace
