#include <climits>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/memory/guest_memory.h"

using namespace tnrx;

namespace {

using ::testing::ExitedWithCode;

std::string exe_path() {
    char buf[PATH_MAX] = {};
    (void)!readlink("/proc/self/exe", buf, sizeof buf - 1);
    return buf;
}

// The location line names this test program (regex special characters escaped).
std::string location_line() {
    std::string path, out = exe_path();
    for (char c : out) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) path += '\\';
        path += c;
    }
    return "\n  at " + path + "\\+0x[0-9A-F]+\n";
}

void __attribute__((noinline)) store(uint8_t* p, uint8_t v) { *reinterpret_cast<volatile uint8_t*>(p) = v; }
// The null access is the fault under test: the undefined-behaviour check must not stop it first.
uint8_t __attribute__((noinline, no_sanitize("null"))) load(const uint8_t* p) {
    return *reinterpret_cast<const volatile uint8_t*>(p);
}

TEST(GuestFaultDeathTest, WriteToAnUncommittedGuestPage) {
    EXPECT_EXIT(
        {
            GuestMemory m;
            install_guest_fault_handler();
            store(m.base + 0x12345678, 1);
        },
        ExitedWithCode(3),
        "^guest memory fault: write to guest address 12345678 \\(uncommitted\\)" + location_line());
}

// Native code reading guest memory gets the guest line too; leading zeros are kept.
TEST(GuestFaultDeathTest, ReadFromAnUncommittedGuestPage) {
    EXPECT_EXIT(
        {
            GuestMemory m;
            install_guest_fault_handler();
            load(m.base + 0x00000010);
        },
        ExitedWithCode(3),
        "^guest memory fault: read from guest address 00000010 \\(uncommitted\\)" + location_line());
}

TEST(GuestFaultDeathTest, HostNullAccess) {
    EXPECT_EXIT(
        {
            GuestMemory m;
            install_guest_fault_handler();
            load(nullptr);
        },
        ExitedWithCode(3), "^host access violation at \\(nil\\)" + location_line());
}

// A read of a mapped file's page past its end (the file was cut short) is a bus error; it
// ends the run like any host access violation, not by the signal.
TEST(GuestFaultDeathTest, BusErrorOnATruncatedMappedFile) {
    EXPECT_EXIT(
        {
            GuestMemory m;
            install_guest_fault_handler();
            char name[] = "/tmp/tnrx-sigbus-XXXXXX";
            const int fd = mkstemp(name);
            unlink(name);
            if (fd < 0 || ftruncate(fd, 8192) != 0) _exit(90);
            auto* p = static_cast<uint8_t*>(mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
            if (p == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(91);
            load(p + 4096);
        },
        ExitedWithCode(3), "^host access violation at 0x[0-9a-f]+" + location_line());
}

TEST(GuestFaultDeathTest, HostAccessWithoutGuestMemory) {
    EXPECT_EXIT(
        {
            install_guest_fault_handler();
            store(reinterpret_cast<uint8_t*>(0x18), 1);
        },
        ExitedWithCode(3), "^host access violation at 0x18" + location_line());
}

// A 4-byte access at 0xFFFFFFFE runs into the guard: a guest fault at the low 32 bits of
// the faulting address, not a host one.
TEST(GuestFaultDeathTest, AccessPastTheTopFaultsIntoTheGuard) {
    EXPECT_EXIT(
        {
            GuestMemory m;
            install_guest_fault_handler();
            m.commit_guest_range(0xFFFFF000, 0x1000);
            store(m.base + 0xFFFFFFFFu, 1);  // the last byte is fine
            store(m.base + 0x100000002ull, 1);
        },
        ExitedWithCode(3),
        "^guest memory fault: write to guest address 00000002 \\(uncommitted\\)" + location_line());
}

// The whole HLE object area is committed; the first byte after it is not.
TEST(GuestFaultDeathTest, HleAreaEndsAt71000000) {
    EXPECT_EXIT(
        {
            GuestMemory m;
            install_guest_fault_handler();
            m.commit_guest_range(GuestMemory::kHleAreaStart, 0x1000000);
            m.alloc_hle_object(0x6A0, 8);
            store(m.base + 0x70FFFFFF, 1);
            load(m.base + 0x71000000);
        },
        ExitedWithCode(3),
        "^guest memory fault: read from guest address 71000000 \\(uncommitted\\)" + location_line());
}

// A thread whose host stack runs out still reports (alternate stack) and ends with 3.
std::atomic<bool> g_deeper{true};
int __attribute__((noinline)) deep(int n) {
    volatile char pad[8192];
    pad[0] = static_cast<char>(n);
    if (!g_deeper.load()) return 0;
    return deep(n + 1) + pad[0];
}

TEST(GuestFaultDeathTest, HostStackOverflowIsAHostFault) {
    EXPECT_EXIT(
        {
            install_guest_fault_handler();
            deep(0);
        },
        ExitedWithCode(3), "^host access violation at 0x[0-9a-f]+" + location_line());
}

}  // namespace
