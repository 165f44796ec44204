// The owner of a module's state: built once on first use from any thread, and renewed
// while a thread of an earlier test still works in the record it took.
#include "runtime/hle/module_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tnrx;

namespace {

struct Record {
    Record() { ++built; }
    static inline int built = 0;
    std::atomic<int> value{1};
};
constinit ModuleState<Record> records;

TEST(ModuleState, BuiltOnFirstUseOnce) {
    constinit static ModuleState<Record> never_used;
    never_used.renew();  // nothing built: nothing to renew
    EXPECT_EQ(never_used.find(), nullptr);

    const bool existed = records.find() != nullptr;
    const int before = Record::built;
    Record* seen[8] = {};
    std::vector<std::thread> threads;
    for (Record*& r : seen) threads.emplace_back([&r] { r = &records.get(); });
    for (auto& t : threads) t.join();
    for (Record* r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(records.find(), seen[0]);
    EXPECT_EQ(Record::built, before + (existed ? 0 : 1));
}

// A thread left running by an earlier test keeps working in the record it took while
// the next test renews the owner (the thread sanitizer build checks the hand-over).
TEST(ModuleState, RenewLeavesTheOldRecordToTheThreadsThatHoldIt) {
    Record& old = records.get();
    old.value = 5;
    std::atomic<bool> stop{false};
    std::thread earlier([&old, &stop] {
        do old.value.fetch_add(1);
        while (!stop.load());
    });
    Record* renewed[4] = {};
    for (Record*& r : renewed) {
        records.renew();
        r = &records.get();
    }
    stop = true;
    earlier.join();
    EXPECT_GT(old.value.load(), 5);
    for (Record* r : renewed) {
        EXPECT_NE(r, &old);
        EXPECT_EQ(r->value.load(), 1);
    }
    EXPECT_EQ(records.find(), renewed[3]);
    EXPECT_NE(renewed[2], renewed[3]);
}

}  // namespace
