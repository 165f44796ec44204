/*
 * Resolves code addresses to the path and base of the module holding them: one in the test
 * program, one in the C library, one in no module, and one whose path outgrows its buffer.
 */
#include "platform/module_lookup.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using tnrx::platform::find_module;

namespace {

void __attribute__((noinline)) in_this_program() {}

TEST(ModuleLookup, NamesTheProgramAndALibraryByPath) {
    char exe[PATH_MAX] = {};
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);

    char path[260];
    uintptr_t base = 0;
    const auto pc = reinterpret_cast<uintptr_t>(&in_this_program);
    ASSERT_TRUE(find_module(pc, path, sizeof path, &base));
    EXPECT_STREQ(path, exe);
    EXPECT_LE(base, pc);

    // A function no sanitizer wraps: the program's name for it is the C library's own.
    ASSERT_TRUE(find_module(reinterpret_cast<uintptr_t>(&getpid), path, sizeof path, &base));
    EXPECT_NE(std::strstr(path, "libc"), nullptr) << path;
    EXPECT_EQ(path[0], '/');
}

TEST(ModuleLookup, NothingHoldsAWildAddressAndLongPathsAreCut) {
    char path[8];
    uintptr_t base = 0;
    EXPECT_FALSE(find_module(0x10, path, sizeof path, &base));
    // The lookup still succeeds: 8 bytes hold 7 characters and the terminator.
    ASSERT_TRUE(find_module(reinterpret_cast<uintptr_t>(&in_this_program), path, sizeof path, &base));
    EXPECT_EQ(std::strlen(path), 7u);
}

}  // namespace
