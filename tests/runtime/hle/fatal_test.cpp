/*
 * Runs the runtime's fatal calls as death tests, where each call ends a child process that must
 * exit with code 2. The patterns are anchored at both ends, so stderr must hold the one fatal line
 * and nothing after it. Three tests first arm an exit handler and a static destructor, whose text
 * would break the match if either ran.
 */
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "runtime/hle/fatal.h"

namespace {

using ::testing::ExitedWithCode;

// Output of exit handlers or static destructors would follow the fatal line.
void at_exit_handler() { std::fputs("atexit handler ran\n", stderr); }
struct LoudStatic {
    ~LoudStatic() { std::fputs("static destructor ran\n", stderr); }
};

void arm_exit_noise() {
    // Constructed on the first call, which happens inside the child's statement, so the parent
    // test process never registers this destructor.
    static LoudStatic loud;
    (void)loud;
    std::atexit(at_exit_handler);
}

TEST(FatalDeathTest, NotRecompiledKeepsLeadingZeros) {
    EXPECT_EXIT(
        {
            arm_exit_noise();
            fatal_not_recompiled(0x02000004);
        },
        ExitedWithCode(2),
        "^recomp: function 02000004 was not recompiled \\(see recomp/out/emit_report\\.txt\\)\n$");
}

TEST(FatalDeathTest, GuestTrapUpperCaseHex) {
    EXPECT_EXIT(
        {
            arm_exit_noise();
            fatal_guest_trap(0x0ABCDEF0);
        },
        ExitedWithCode(2), "^recomp: guest trap \\(tw/twi\\) at 0ABCDEF0\n$");
}

TEST(FatalDeathTest, MissingHleNamesModuleAndFunction) {
    EXPECT_EXIT(
        {
            arm_exit_noise();
            fatal_missing_hle("nn_fp.Initialize__Q2_2nn2fpFv");
        },
        ExitedWithCode(2), "^recomp: import nn_fp\\.Initialize__Q2_2nn2fpFv has no HLE implementation\n$");
}

// The name is printed as text, never read as a format.
TEST(FatalDeathTest, NameIsNotAFormat) {
    EXPECT_EXIT(fatal_missing_hle("coreinit.%s%n"), ExitedWithCode(2),
                "^recomp: import coreinit\\.%s%n has no HLE implementation\n$");
}

}  // namespace
