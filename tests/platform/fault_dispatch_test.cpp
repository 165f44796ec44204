#include "platform/fault_dispatch.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "tests/fixtures/own_process.h"

using namespace tnrx::platform;

namespace {

constexpr size_t kPage = 4096;

uint8_t* g_page = nullptr;
// The handlers run in the fault's signal handler, where nothing may allocate: the order
// they ran in goes into a fixed array.
int g_order[16];
std::atomic<int> g_order_count{0};
std::atomic<int> g_last_kind{-1};  // 0 read, 1 write

void note_order(int handler) {
    const int at = g_order_count.fetch_add(1);
    if (at < 16) g_order[at] = handler;
}
std::vector<int> order() { return std::vector<int>(g_order, g_order + std::min(g_order_count.load(), 16)); }

FaultAction observe_a(const FaultInfo&) {
    note_order(1);
    return FaultAction::Continue;
}
FaultAction observe_b(const FaultInfo&) {
    note_order(2);
    return FaultAction::Continue;
}
// Lifts the protection of g_page and resumes the access.
FaultAction lift(const FaultInfo& f) {
    note_order(3);
    if (f.address < g_page || f.address >= g_page + kPage) return FaultAction::Continue;
    g_last_kind = f.is_write ? 1 : 0;
    mprotect(g_page, kPage, PROT_READ | PROT_WRITE);
    return FaultAction::Resume;
}

uint8_t* protected_page() {
    void* p = mmap(nullptr, kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// One process per test: handler lists are process-wide.
TEST(FaultDispatch, HandlersRunInOrderAndResumeTheAccess) {
    if (!alone_in_process()) return;
    g_page = protected_page();
    ASSERT_TRUE(g_page);
    ASSERT_TRUE(add_fault_handler(lift, false));
    ASSERT_TRUE(add_fault_handler(observe_b, true));   // in front of lift
    ASSERT_TRUE(add_fault_handler(observe_a, true));   // in front of both
    ASSERT_TRUE(add_fault_handler(observe_b, false));  // already there: keeps its place
    volatile uint8_t* p = g_page;
    p[100] = 9;
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g_last_kind.load(), 1);
    EXPECT_EQ(p[100], 9);
}

TEST(FaultDispatch, ReadAndWriteAreToldApart) {
    g_page = protected_page();
    ASSERT_TRUE(g_page);
    ASSERT_TRUE(add_fault_handler(lift, true));
    volatile uint8_t* p = g_page;
    EXPECT_EQ(p[8], 0);
    EXPECT_EQ(g_last_kind.load(), 0);
    mprotect(g_page, kPage, PROT_READ);
    p[8] = 1;
    EXPECT_EQ(g_last_kind.load(), 1);
}

TEST(FaultDispatchDeathTest, UnclaimedFaultTakesTheDefaultAction) {
    EXPECT_EXIT(
        {
            add_fault_handler(observe_a, true);
            volatile uint8_t* p = protected_page();
            (void)p[0];
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

FaultAction exit_with_7(const FaultInfo&) {
    const char msg[] = "handler ran\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(7);
}

std::atomic<bool> g_keep_going{true};

int __attribute__((noinline)) recurse(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (!g_keep_going.load()) return 0;
    return recurse(depth + 1) + pad[0];
}

// A full host stack still reaches the handlers on the alternate stack.
TEST(FaultDispatchDeathTest, StackOverflowReachesHandlersOnTheAlternateStack) {
    EXPECT_EXIT(
        {
            add_fault_handler(exit_with_7, true);
            install_fault_stack();
            recurse(0);
        },
        ::testing::ExitedWithCode(7), "handler ran");
}

}  // namespace
