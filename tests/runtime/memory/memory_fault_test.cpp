#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

// How a SIGSEGV or SIGBUS reaches a process that watches guest memory.
enum class Delivery { kill, sigqueue, tgkill, real_fault };

struct Ending {
    int status = 0;
    std::string err;
};

// A child with guest memory and the fault handler: this process sends it the signal (or it
// faults itself), and its status and stderr come back.
Ending end_child_by(Delivery how, int signo) {
    int ready[2], err[2];
    if (pipe(ready) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        dup2(err[1], 2);
        close(err[0]);
        close(ready[0]);
        GuestMemory m;
        install_guest_fault_handler();
        if (how == Delivery::real_fault) load(nullptr);
        (void)!write(ready[1], "r", 1);
        for (;;) pause();
    }
    close(ready[1]);
    close(err[1]);
    char byte;
    if (how != Delivery::real_fault && read(ready[0], &byte, 1) == 1) {
        if (how == Delivery::kill) kill(child, signo);
        if (how == Delivery::sigqueue) sigqueue(child, signo, sigval{.sival_int = 0x1234});
        if (how == Delivery::tgkill) syscall(SYS_tgkill, child, child, signo);
    }
    Ending e;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) e.err.append(buf, size_t(n));
    close(err[0]);
    close(ready[0]);
    waitpid(child, &e.status, 0);
    return e;
}

// A signal another process sent carries its pid where a fault carries the address: it is
// no access violation and ends the process as the signal does; a real fault still ends
// with 3.
TEST(GuestFaultDeathTest, ASignalSentByAProcessIsToldAsSentAndEndsAsTheSignal) {
    const std::string sender = std::to_string(getpid());
    const struct {
        const char* name;
        Delivery how;
        int signo;
        std::string err;
    } cases[] = {
        {"kill", Delivery::kill, SIGSEGV, "SIGSEGV sent by process " + sender + " (not a memory fault)\n"},
        {"sigqueue", Delivery::sigqueue, SIGBUS,
         "SIGBUS sent by process " + sender + " (not a memory fault)\n"},
        {"tgkill", Delivery::tgkill, SIGSEGV,
         "SIGSEGV sent by process " + sender + " (not a memory fault)\n"},
    };
    for (const auto& c : cases) {
        const Ending e = end_child_by(c.how, c.signo);
        ASSERT_TRUE(WIFSIGNALED(e.status)) << c.name << ": status " << e.status << "\n" << e.err;
        EXPECT_EQ(WTERMSIG(e.status), c.signo) << c.name;
        EXPECT_EQ(e.err, c.err) << c.name;
    }
    const Ending fault = end_child_by(Delivery::real_fault, SIGSEGV);
    ASSERT_TRUE(WIFEXITED(fault.status)) << fault.err;
    EXPECT_EQ(WEXITSTATUS(fault.status), 3);
    EXPECT_EQ(fault.err.rfind("host access violation at (nil)\n  at ", 0), 0u) << fault.err;
}

}  // namespace
