// Import stubs: one lookup per stub for the run, the trace hook before the handler, the
// missing-handler exit, and every generated stub carrying its own name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/calls/guest_calls.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/fixture_tables.h"
#include "tests/runtime/calls/call_test_support.h"

using namespace tnrx;

using namespace tnrx::calls_test;

// This program links with -Wl,--wrap=_ZN4tnrx8find_hleEPKc: the stubs' calls of find_hle come
// here, and are counted per name.
namespace {
std::mutex lookups_mutex;
std::map<std::string, int> lookups;
}  // namespace

extern "C" GuestFn __real__ZN4tnrx8find_hleEPKc(const char* name);
extern "C" GuestFn __wrap__ZN4tnrx8find_hleEPKc(const char* name) {
    {
        std::lock_guard<std::mutex> lock(lookups_mutex);
        ++lookups[name];
    }
    return __real__ZN4tnrx8find_hleEPKc(name);
}

namespace {

int lookups_of(const std::string& name) {
    std::lock_guard<std::mutex> lock(lookups_mutex);
    auto it = lookups.find(name);
    return it == lookups.end() ? 0 : it->second;
}

std::vector<std::string> events;

void first_handler(GuestContext* ctx, uint8_t*) { ctx->r[3] = 1; }
void second_handler(GuestContext* ctx, uint8_t*) { ctx->r[3] = 2; }

// Each test runs alone in a process: a stub looks its handler up once per process and keeps
// it in its own static, which the translated code binds to.
TEST(ImportStub, LooksItsHandlerUpOnceAndKeepsIt) {
    if (!alone_in_process()) return;
    register_hle("coreinit.OSCreateThread", first_handler);
    GuestContext ctx{};
    import_coreinit_OSCreateThread(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 1u);
    ctx.r[3] = 0;
    import_coreinit_OSCreateThread(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 1u);
    EXPECT_EQ(lookups_of("coreinit.OSCreateThread"), 1);

    // A registration after the first call is not seen by this stub.
    register_hle("coreinit.OSCreateThread", second_handler);
    import_coreinit_OSCreateThread(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 1u);
    EXPECT_EQ(lookups_of("coreinit.OSCreateThread"), 1);
}

TEST(ImportStub, PassesExactlyItsNameToTheTraceHookBeforeTheHandler) {
    if (!alone_in_process()) return;
    register_hle("gx2.GX2SetTVBuffer", [](GuestContext*, uint8_t*) { events.push_back("handler"); });
    import_trace_hook = [](const char* name) { events.push_back(std::string("trace ") + name); };
    GuestContext ctx{};
    import_gx2_GX2SetTVBuffer(&ctx, nullptr);
    import_gx2_GX2SetTVBuffer(&ctx, nullptr);
    import_trace_hook = nullptr;
    import_gx2_GX2SetTVBuffer(&ctx, nullptr);
    EXPECT_THAT(events, testing::ElementsAre("trace gx2.GX2SetTVBuffer", "handler",
                                             "trace gx2.GX2SetTVBuffer", "handler", "handler"));
}

TEST(ImportStub, WithoutAHandlerEndsWithTheMissingHandlerLine) {
    if (!alone_in_process()) return;
    GuestContext ctx{};
    EXPECT_EXIT(
        import_nn_fp_IsInitialized__Q2_2nn2fpFv(&ctx, nullptr), testing::ExitedWithCode(2),
        testing::StrEq("recomp: import nn_fp.IsInitialized__Q2_2nn2fpFv has no HLE implementation\n"));
}

TEST(ImportStub, TheTraceHookSeesACallThatHasNoHandler) {
    if (!alone_in_process()) return;
    GuestContext ctx{};
    EXPECT_EXIT(
        {
            import_trace_hook = [](const char* name) { std::fprintf(stderr, "traced %s\n", name); };
            import_coreinit___ghs_flock_ptr(&ctx, nullptr);
        },
        testing::ExitedWithCode(2),
        testing::StrEq("traced coreinit.__ghs_flock_ptr\n"
                       "recomp: import coreinit.__ghs_flock_ptr has no HLE implementation\n"));
}

std::atomic<int> yields{0};

TEST(ImportStub, ConcurrentFirstCallsShareOneLookup) {
    if (!alone_in_process()) return;
    register_hle("coreinit.OSYieldThread", [](GuestContext*, uint8_t*) { ++yields; });
    run_together(8, [](unsigned) {
        GuestContext ctx{};
        import_coreinit_OSYieldThread(&ctx, nullptr);
    });
    EXPECT_EQ(yields.load(), 8);
    EXPECT_EQ(lookups_of("coreinit.OSYieldThread"), 1);
}

const char* traced_name = nullptr;
int handled = 0;

// Guards the generated code: each of the 578 stubs looks up, traces and calls under the
// name of its own row, and the rows are the game's imports, each once.
TEST(ImportStub, EveryStubServesItsOwnRow) {
    if (!alone_in_process()) return;
    const auto& rows = tnrx::fixture::fixture_imports;
    ASSERT_EQ(std::size(rows), 578u);
    std::set<std::string> names;
    for (const auto& row : rows) {
        names.insert(row.name);
        register_hle(row.name, [](GuestContext*, uint8_t*) { ++handled; });
    }
    EXPECT_EQ(names.size(), 578u);
    import_trace_hook = [](const char* name) { traced_name = name; };
    for (const auto& row : rows) {
        GuestContext ctx{};
        traced_name = nullptr;
        const int before = handled;
        row.stub(&ctx, nullptr);
        ASSERT_NE(traced_name, nullptr) << row.name;
        EXPECT_STREQ(traced_name, row.name);
        EXPECT_EQ(handled, before + 1) << row.name;
        EXPECT_EQ(lookups_of(row.name), 1) << row.name;
    }
    import_trace_hook = nullptr;
}

TEST(ImportStub, ReachesItsHandlerByATailCall) {
    if (!alone_in_process()) return;
    if (!tail_calls_checkable()) GTEST_SKIP() << "tail calls are not jumps under ThreadSanitizer";
    register_hle("coreinit.OSGetTime", record_frame);
    const uintptr_t direct = frame_reached_through(record_frame);
    const uintptr_t through = frame_reached_through(import_coreinit_OSGetTime);
    EXPECT_EQ(through, direct);
}

}  // namespace
