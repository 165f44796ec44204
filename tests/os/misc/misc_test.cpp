// coreinit miscellany: fixed answers, the guest C runtime's lock, native memory calls
// with their range checks, console output, the hardware-register log and exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "os/misc/coreinit_misc.h"
#include "os/thread/guest_exit.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

namespace {

using namespace std::chrono_literals;
using namespace tnrx::test;

// The tests call the coreinit handlers by name, pass guest arguments in r3 to r5 and check the r3
// that comes back. Registration happens once per process, so state behind the handlers, such as
// the ghs lock, outlives a single test. A test that takes the lock must therefore give it back,
// and the once-only messages on stderr must not have been provoked earlier in the same process.
class CoreinitMisc : public ::testing::Test {
protected:
    void SetUp() override {
        guest_env();
        // The initialiser of a function-local static runs once, so later tests reuse the handlers
        // that the first one registered.
        static bool registered = [] {
            tnrx::os::register_coreinit_misc();
            return true;
        }();
        (void)registered;
    }
    static uint32_t call(const char* name, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r5 = 0) {
        return tnrx::test::HleCall{}(name, r3, r4, r5);
    }
};

TEST_F(CoreinitMisc, FixedAnswers) {
    struct Row {
        const char* name;
        uint32_t r3;
    };
    const Row rows[] = {
        {"coreinit.OSIsDebuggerInitialized", 0},
        {"coreinit.OSGetShutdownReason", 0},
        {"coreinit.OSDriver_Register", 0},
        {"coreinit.OSGetMainCoreId", 1},
        {"coreinit.OSGetCoreId", 1},
        {"coreinit.OSDisableInterrupts", 1},
        {"coreinit.OSRestoreInterrupts", 1},
        {"coreinit.OSSetThreadPriority", 1},
        {"coreinit.OSSetThreadAffinity", 1},
        {"coreinit.OSEnableHomeButtonMenu", 1},
        {"coreinit.OSSetScreenCapturePermission", 1},
        {"coreinit.OSGetThreadAffinity", 2},
        {"coreinit.DCFlushRange", 0x1234},
        {"coreinit.OSSetThreadName", 0x1234},  // r3 kept
        {"coreinit.__gh_set_errno", 0x1234},
        {"coreinit.OSYieldThread", 0x1234},
    };
    // With 0x1234 going in, a row that expects 0x1234 shows that the handler leaves r3 alone, and
    // one that expects 0, 1 or 2 shows that it writes an answer.
    for (const Row& row : rows) EXPECT_EQ(call(row.name, 0x1234), row.r3) << row.name;
}

TEST_F(CoreinitMisc, GhsLockIsRecursiveAndASecondThreadWaits) {
    call("coreinit.__ghsLock");
    call("coreinit.__ghs_mtx_lock");  // same lock, same thread
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        call("coreinit.__ghs_flock_file");
        acquired = true;
        call("coreinit.__ghs_funlock_file");
    });
    // Gives the other thread time to reach the lock. If it starts late, the check below passes
    // without proving anything, but it cannot fail wrongly.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(acquired);
    // Takes the hold count from 2 to 1, so the other thread must go on waiting until the second
    // unlock, made under another name.
    call("coreinit.__ghsUnlock");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(acquired) << "still held once";
    call("coreinit.__ghs_mtx_unlock");
    other.join();
    EXPECT_TRUE(acquired);
    // 0 means the lock was taken. Passing 0x55 shows that the handler wrote the 0.
    EXPECT_EQ(call("coreinit.__ghs_ftrylock_file", 0x55), 0u);
    EXPECT_TRUE(tnrx::os::ghs_lock().held_by_caller());
    call("coreinit.__ghs_funlock_file");
    EXPECT_FALSE(tnrx::os::ghs_lock().held_by_caller());
}

TEST_F(CoreinitMisc, UnpairedGhsUnlockIsIgnoredAndReportedOnce) {
    std::atomic<bool> holding{false}, release{false}, still_held{false};
    std::thread owner([&] {
        call("coreinit.__ghsLock");
        // Set only after the lock is taken, so the main thread's unlocks are sure to hit a lock
        // owned by someone else.
        holding = true;
        while (!release) std::this_thread::sleep_for(1ms);
        // Must run on the owner's thread, because held_by_caller answers for the calling thread.
        still_held = tnrx::os::ghs_lock().held_by_caller();
        call("coreinit.__ghsUnlock");
    });
    while (!holding) std::this_thread::sleep_for(1ms);
    testing::internal::CaptureStderr();
    call("coreinit.__ghsUnlock");  // not ours
    call("coreinit.__ghs_funlock_file");
    const std::string err = testing::internal::GetCapturedStderr();
    release = true;
    owner.join();
    EXPECT_TRUE(still_held);
    EXPECT_EQ(err, "[ghs] unlock by a thread that does not hold the lock ignored (reported once)\n");
    call("coreinit.__ghsLock");  // free again
    call("coreinit.__ghsUnlock");
}

// A pair is the two arguments, whether read or written: the write of (5, 0x10) stays silent
// because the read has logged it. Reads answer 0.
TEST_F(CoreinitMisc, HardwareRegisterLogPrintsEachPairOnce) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("coreinit.OSReadRegister16", 5, 0x10), 0u);
    EXPECT_EQ(call("coreinit.OSReadRegister16", 5, 0x10), 0u);
    EXPECT_EQ(call("coreinit.OSReadRegister16", 5, 0x14), 0u);
    EXPECT_EQ(call("coreinit.OSWriteRegister16", 5, 0x10), 5u);  // seen already; r3 kept
    EXPECT_EQ(call("coreinit.__OSReadRegister32Ex", 7, 0xFFFFFFFF), 0u);
    EXPECT_EQ(call("coreinit.__OSWriteRegister32Ex", 8, 2), 8u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[hw] OSReadRegister16(5, 0x10)\n"
              "[hw] OSReadRegister16(5, 0x14)\n"
              "[hw] __OSReadRegister32Ex(7, 0xFFFFFFFF)\n"
              "[hw] __OSWriteRegister32Ex(8, 0x2)\n");
}

TEST_F(CoreinitMisc, MemoryCalls) {
    const uint32_t a = kScratch + 0x100;
    // Only the low byte of the fill value counts, so 0x1FF fills with 0xFF.
    EXPECT_EQ(call("coreinit.memset", a, 0x1FF, 8), a);
    EXPECT_EQ(get_be32(a), 0xFFFFFFFFu);
    EXPECT_EQ(get_be32(a + 4), 0xFFFFFFFFu);
    EXPECT_EQ(gmem()[a + 8], 0);

    put_bytes(a, "0123456789");
    // Source and target overlap by four bytes. A plain forward byte copy would read its own output
    // and leave "0101010189".
    EXPECT_EQ(call("coreinit.memmove", a + 2, a, 6), a + 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + a), 10), "0101234589");
    put_bytes(a, "0123456789");
    EXPECT_EQ(call("coreinit.memcpy", a, a + 3, 6), a);  // overlapping ranges stay intact
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + a), 10), "3456786789");
    EXPECT_EQ(call("coreinit.memcpy", a, 0xFFFFFFF0, 0), a);  // empty copy touches nothing
}

TEST_F(CoreinitMisc, ConsoleWriteAndHardwareVersion) {
    const uint32_t a = kScratch + 0x200;
    // The explicit length keeps the zero byte in the string, which shows that the write goes by
    // the count in r4 and does not stop at a terminator.
    put_bytes(a, std::string("ab\0c", 4));
    testing::internal::CaptureStdout();
    call("coreinit.OSConsoleWrite", a, 4);
    call("coreinit.OSConsoleWrite", a, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("ab\0c", 4));

    put_be32(a, 0xAAAAAAAA);
    EXPECT_EQ(call("coreinit.bspGetHardwareVersion", a), 0u);
    EXPECT_EQ(get_be32(a), 0x26100010u);
    EXPECT_EQ(call("coreinit.bspGetHardwareVersion", 0), 0u);
}

TEST_F(CoreinitMisc, RangesPastTheAddressSpaceEndTheRunBeforeAnyAccess) {
    // EXPECT_EXIT runs the call in a child process and matches its stderr as a regular expression,
    // hence the escaped plus. The range ends at 0x100000100, which cut to 32 bits would be 0x100
    // and look valid.
    EXPECT_EXIT(call("coreinit.memcpy", kScratch, 0xFFFFFF00, 0x200), testing::ExitedWithCode(3),
                "guest memory fault: memcpy range FFFFFF00\\+200 leaves the guest address space");
    EXPECT_EXIT(call("coreinit.memset", 0xFFFFFFF0, 0, 0x20), testing::ExitedWithCode(3),
                "memset range FFFFFFF0\\+20");
    // The end is 0x100000001, a single byte too far.
    EXPECT_EXIT(call("coreinit.memmove", 0x80000000, kScratch, 0x80000001), testing::ExitedWithCode(3),
                "memmove range 80000000\\+80000001");
    EXPECT_EXIT(call("coreinit.OSConsoleWrite", 0xFFFFFFFF, 2), testing::ExitedWithCode(3),
                "OSConsoleWrite range FFFFFFFF\\+2");
}

TEST_F(CoreinitMisc, ExitThrowsGuestExitWithR3) {
    for (const char* name : {"coreinit.exit", "coreinit._Exit"}) {
        try {
            call(name, uint32_t(-4));
            ADD_FAILURE() << name << " returned";
        } catch (const tnrx::os::GuestExit& e) {
            // The argument travels as 0xFFFFFFFC and has to come back signed.
            EXPECT_EQ(e.code, -4) << name;
        }
    }
}

}  // namespace
