#include <gtest/gtest.h>
#include <thread>

#include "runtime/hle/hle_state.h"
#include "runtime/hle/module_state.h"
#include "runtime/memory/range_heap.h"

using namespace tnrx;

namespace {

TEST(HleState, BuiltOnceAcrossThreads) {
    HleOsState* a = nullptr;
    HleOsState* b = nullptr;
    std::thread t1([&] { a = hle_state(); });
    std::thread t2([&] { b = hle_state(); });
    t1.join();
    t2.join();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(hle_state(), a);
}

TEST(HleState, FreshRecordHoldsInitialValues) {
    HleOsState* s = hle_state();
    EXPECT_EQ(s->memory, nullptr);
    EXPECT_EQ(s->main_thread, 0u);
    EXPECT_TRUE(s->heaps.empty());
    EXPECT_EQ(s->mem1_heap, 0u);
    EXPECT_EQ(s->mem2_heap, 0u);
    EXPECT_EQ(s->foreground_heap, 0u);
    EXPECT_FALSE(s->trace);
    EXPECT_EQ(s->frame_count.load(), 0u);
    EXPECT_EQ(s->exit_after_frames, 0u);
    EXPECT_FALSE(s->exit_requested.load());
    EXPECT_EQ(s->title_fs, nullptr);
    EXPECT_EQ(s->presenter, nullptr);
    EXPECT_TRUE(s->data_dir.empty());
    EXPECT_TRUE(s->shader_dir.empty());
}

// Guest threads add and remove heaps at once under heaps_mutex.
TEST(HleState, HeapMapUnderItsMutex) {
    HleOsState s;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; ++t)
        threads.emplace_back([&s, t] {
            for (uint32_t i = 0; i < 200; ++i) {
                const uint32_t handle = 0x20000000 + (t << 20) + (i << 8);
                std::lock_guard<std::mutex> lock(s.heaps_mutex);
                s.heaps[handle] = std::make_unique<tnrx::os::RangeHeap>(handle + 0x40, handle + 0x100);
                if (i % 2) s.heaps.erase(handle);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(s.heaps.size(), 8u * 100u);
}

TEST(HleState, RenewBuildsTheRecordAgainInItsPlace) {
    HleOsState* s = hle_state();
    s->frame_count = 7;
    s->exit_requested = true;
    s->mem1_heap = 0x10000000;
    s->heaps[0x20000000] = std::make_unique<tnrx::os::RangeHeap>(0x20000040, 0x20001000);
    renew_hle_state();
    EXPECT_EQ(hle_state(), s);
    EXPECT_EQ(s->frame_count.load(), 0u);
    EXPECT_FALSE(s->exit_requested.load());
    EXPECT_EQ(s->mem1_heap, 0u);
    EXPECT_TRUE(s->heaps.empty());
}

// A record whose member, when destroyed, reaches the module the way a module's own
// callbacks do (a shared pointer's deleter giving a buffer back to a pool).
struct Record;
constinit ModuleState<Record> records;
int built = 0;
bool destructor_found_its_record = false;

struct CallsBack {
    ~CallsBack() { destructor_found_its_record = records.find() != nullptr; }
};

struct Record {
    Record() { ++built; }
    int value = 1;
    CallsBack member;
};

TEST(ModuleState, BuiltOnFirstUseOnceAndRenewedInItsPlace) {
    constinit static ModuleState<Record> never_used;
    never_used.renew();  // nothing built: nothing to renew
    EXPECT_EQ(never_used.find(), nullptr);

    const bool existed = records.find() != nullptr;
    const int before = built;
    Record* seen[8] = {};
    std::vector<std::thread> threads;
    for (Record*& r : seen) threads.emplace_back([&r] { r = &records.get(); });
    for (auto& t : threads) t.join();
    for (Record* r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(records.find(), seen[0]);
    EXPECT_EQ(built, before + (existed ? 0 : 1));

    Record& kept = records.get();
    kept.value = 5;
    destructor_found_its_record = false;
    records.renew();
    EXPECT_TRUE(destructor_found_its_record);
    EXPECT_EQ(&records.get(), &kept) << "references into the record stay good";
    EXPECT_EQ(kept.value, 1);
    EXPECT_EQ(built, before + (existed ? 1 : 2));
}

}  // namespace
