// The read and write watch over a real guest memory: arming from TNRX_WATCH_READ (a plain
// address, or a pointer followed once it is non-zero), which accesses are recorded (the
// word, an 8-byte access starting 4 bytes before it; not other words of the page), the
// writes-only table, moving the watch, and the report lines with the accessing functions.
#include "app/debug/read_watch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/vmem.h"
#include "runtime/memory/guest_memory.h"

using namespace tnrx;

using namespace tnrx::app;

namespace {
uint8_t* g_base = nullptr;
}

// Guest addresses need not be aligned: one volatile load or store of any alignment, as
// the translated code's accesses are (volatile so that no call is left out).
using unaligned_u32 = uint32_t __attribute__((aligned(1)));
using unaligned_u64 = uint64_t __attribute__((aligned(1)));
extern "C" [[gnu::noinline]] uint32_t watch_test_read32(uint32_t address) {
    return *reinterpret_cast<volatile unaligned_u32*>(g_base + address);
}
extern "C" [[gnu::noinline]] uint64_t watch_test_read64(uint32_t address) {
    return *reinterpret_cast<volatile unaligned_u64*>(g_base + address);
}
extern "C" [[gnu::noinline]] void watch_test_write32(uint32_t address, uint32_t value) {
    *reinterpret_cast<volatile unaligned_u32*>(g_base + address) = value;
}
extern "C" [[gnu::noinline]] uint32_t watch_test_caller(uint32_t address) {
    const uint32_t v = watch_test_read32(address);
    asm volatile("" ::: "memory");
    return v;
}

namespace {

class ReadWatchTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("TNRX_WATCH_READ");
        unsetenv("TNRX_WATCH_WRITES");
        unsetenv("TNRX_PLAY_WATCH");
        install_guest_fault_handler();
        ASSERT_TRUE(memory.commit_guest_range(0x10000000, 0x10000));
        g_base = memory.base;
    }
    // While the memory still exists, so that its watched page is opened again.
    void TearDown() override { renew_read_watch(); }
    GuestMemory memory;
};

std::string report() {
    testing::internal::CaptureStdout();
    print_read_watch();
    return testing::internal::GetCapturedStdout();
}

TEST_F(ReadWatchTest, PlainAddressArmsAtTheFirstPassAndRecordsReadsOfTheWordOnly) {
    setenv("TNRX_WATCH_READ", "10001234", 1);
    setenv("TNRX_WATCH_WRITES", "01", 1);  // anything but "1": reads and writes
    watch_test_write32(0x10001234, 0x11223344);
    testing::internal::CaptureStdout();
    setup_read_watch(memory.base);
    rearm_read_watch();
    rearm_read_watch();  // guards again, says nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "read watch: 10001234\nread watch: guest 10001234 armed\n");

    // One call site in a loop the compiler cannot unroll: one reader, counted twice.
    volatile int twice = 2;
    for (int i = 0; i < twice; ++i) EXPECT_EQ(watch_test_caller(0x10001234), 0x11223344u);
    EXPECT_EQ(watch_test_read32(0x10001000), 0u);  // same page, another word: stepped over
    EXPECT_EQ(watch_test_read32(0x10001238), 0u);  // the next word: not recorded
    watch_test_read64(0x10001230);                 // 8 bytes from 4 before: recorded
    watch_test_read64(0x1000122C);                 // 8 bytes ending just before: not
    watch_test_write32(0x10001234, 5);             // a write: recorded
    EXPECT_EQ(watch_test_read32(0x10001234), 5u);
    // Other threads are watched too.
    std::thread([] { watch_test_read32(0x10001236); }).join();

    const std::string out = report();
    EXPECT_NE(out.find("read watch: 5 distinct readers\n"), std::string::npos) << out;
    EXPECT_NE(out.find("         2  watch_test_read32+0x"), std::string::npos) << out;
    EXPECT_NE(out.find("  <- watch_test_caller+0x"), std::string::npos) << out;
    EXPECT_NE(out.find("  watch_test_read64+0x"), std::string::npos) << out;
    EXPECT_NE(out.find("  watch_test_write32+0x"), std::string::npos) << out;
    EXPECT_EQ(out.find("writes per second"), std::string::npos) << out;
}

TEST_F(ReadWatchTest, PointerFormWaitsForANonZeroPointerAndFollowsItOnce) {
    setenv("TNRX_WATCH_READ", "@10000000+40", 1);
    testing::internal::CaptureStdout();
    setup_read_watch(memory.base);
    rearm_read_watch();                          // the pointer is 0: not armed
    watch_test_write32(0x10000000, 0x00200010);  // big-endian 0x10002000
    rearm_read_watch();
    watch_test_write32(0x10000000, 0x00300010);  // later changes do not move it
    rearm_read_watch();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "read watch: @10000000+40\nread watch: guest 10002040 armed\n");
    watch_test_read32(0x10002040);
    EXPECT_NE(report().find("read watch: 1 distinct readers\n"), std::string::npos);
}

TEST_F(ReadWatchTest, WritesOnlyRecordsWritersPerSecond) {
    setenv("TNRX_WATCH_READ", "10003000", 1);
    setenv("TNRX_WATCH_WRITES", "1", 1);
    testing::internal::CaptureStdout();
    setup_read_watch(memory.base);
    rearm_read_watch();
    testing::internal::GetCapturedStdout();
    watch_test_read32(0x10003000);
    volatile uint32_t three = 3;
    for (uint32_t i = 0; i < three; ++i) watch_test_write32(0x10003000, i);
    EXPECT_EQ(watch_test_read32(0x10003000), 2u);
    const std::string out = report();
    EXPECT_NE(out.find("read watch: 1 distinct readers\n         3  watch_test_write32+0x"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("read watch: writes per second (s, count, writer <- caller)\n"
                       "  t    0      3  watch_test_write32+0x"),
              std::string::npos)
        << out;
}

TEST_F(ReadWatchTest, ArmingMovesTheWatchAndTheOldPageIsFreeAgain) {
    testing::internal::CaptureStdout();
    arm_read_watch(memory.base, 0x10004000, true);
    arm_read_watch(memory.base, 0x10004000, true);  // already watched: nothing
    arm_read_watch(memory.base, 0x10005008, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "read watch: guest 10004000 (writes)\nread watch: guest 10005008 (reads and writes)\n");
    watch_test_write32(0x10004000, 1);  // the old page: no fault, not recorded
    EXPECT_EQ(memory.space().protection_of(0x10004000), tnrx::platform::Protection::ReadWrite);
    watch_test_read32(0x10005008);
    EXPECT_NE(report().find("read watch: 1 distinct readers\n"), std::string::npos);
}

TEST_F(ReadWatchTest, PlayWatchCallbackOnlyForExactlyOne) {
    setenv("TNRX_PLAY_WATCH", "11", 1);
    testing::internal::CaptureStdout();
    play_watch_callback(memory.base)(0x10006000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(report(), "");  // nothing configured: no report
    setenv("TNRX_PLAY_WATCH", "1", 1);
    testing::internal::CaptureStdout();
    play_watch_callback(memory.base)(0x10006000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "read watch: guest 10006000 (writes)\n");
}

}  // namespace
