// OSDynLoad: module handles by name, function exports as thunks that call_guest reaches,
// data exports as zero blocks, and the fatal end of a call to an export without handler.
#include <gtest/gtest.h>

#include <string>

#include "os/system/module_export.h"
#include "os/system/osdynload.h"
#include "os/system/system_state.h"
#include "runtime/calls/guest_call.h"
#include "runtime/hle/hle_state.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"

namespace {

using namespace tnrx::test;

// Drives the two OSDynLoad handlers as a guest would: arguments go into registers and scratch
// memory, the handler runs through call_hle, and the answer is read back from guest memory. A
// handle from acquire feeds find_export, whose address is either run with call_guest or read as
// data. Handles and registered exports are state shared by the whole process, so SetUp renews the
// module before each test while registration happens once. Calls expected to end the run sit
// inside EXPECT_EXIT, which executes them in a child process.
constexpr uint32_t kNames = kScratch + 0x2000;
constexpr uint32_t kOut = kScratch + 0x3000;
constexpr const char* kCreate = "SwkbdCreate__3RplFPUcQ3_2nn5swkbd10RegionTypeUiP8FSClient";

int export_calls = 0;
// Doubles r3 and adds one, so a result proves that the argument reached the handler and the answer
// came back: 20 gives 41, 1 gives 3.
void fake_export(GuestContext* ctx, uint8_t*) {
    ++export_calls;
    ctx->r[3] = ctx->r[3] * 2 + 1;
}

class DynLoad : public ::testing::Test {
protected:
    void SetUp() override {
        guest_env();
        tnrx::os::dynload_module.renew();  // handles count from 1 again
        static bool registered = [] {
            tnrx::os::register_osdynload();
            tnrx::os::register_module_export("swkbd", kCreate, fake_export);
            return true;
        }();
        (void)registered;
        export_calls = 0;
    }
    static uint32_t acquire(const char* name) {
        put_cstring(kNames, name);
        // The filler makes a handler that reports success without storing a handle visible, since
        // 0xDEADBEEF would be returned.
        put_be32(kOut, 0xDEADBEEF);
        GuestContext ctx{};
        ctx.r[3] = kNames;
        ctx.r[4] = kOut;
        call_hle("coreinit.OSDynLoad_Acquire", ctx);
        EXPECT_EQ(ctx.r[3], 0u);
        return get_be32(kOut);
    }
    static uint32_t find_export(uint32_t handle, bool data, const char* name) {
        // Name and output word lie apart from those acquire uses, so neither helper overwrites the
        // other's guest memory.
        put_cstring(kNames + 0x200, name);
        put_be32(kOut + 4, 0xDEADBEEF);
        GuestContext ctx{};
        ctx.r[3] = handle;
        ctx.r[4] = data ? 1 : 0;
        ctx.r[5] = kNames + 0x200;
        ctx.r[6] = kOut + 4;
        call_hle("coreinit.OSDynLoad_FindExport", ctx);
        EXPECT_EQ(ctx.r[3], 0u);
        return get_be32(kOut + 4);
    }
};

TEST_F(DynLoad, HandlesCountFromOneAndIgnoreTheRplSuffix) {
    EXPECT_EQ(acquire("swkbd.rpl"), 1u);
    EXPECT_EQ(acquire("swkbd"), 1u);
    EXPECT_EQ(acquire("erreula"), 2u);
    EXPECT_EQ(acquire(".rpl"), 3u);  // nothing before the suffix: the name stays
    EXPECT_EQ(acquire("erreula.rpl"), 2u);
    EXPECT_EQ(acquire("x.RPL"), 4u);  // the suffix is lower case only
    EXPECT_EQ(acquire("x"), 5u);
    EXPECT_EQ(tnrx::os::dynload_module_name("a.rpl"), "a");
    EXPECT_EQ(tnrx::os::dynload_module_name(".rpl"), ".rpl");
}

TEST_F(DynLoad, TraceLineNamesTheShortenedModule) {
    // The flag lives in the shared HLE state, so it is on only around the captured call.
    hle_state()->trace = true;
    testing::internal::CaptureStderr();
    acquire("swkbd.rpl");
    const std::string err = testing::internal::GetCapturedStderr();
    hle_state()->trace = false;
    EXPECT_EQ(err, "  OSDynLoad_Acquire(\"swkbd\") -> 1\n");
}

TEST_F(DynLoad, FunctionExportIsAThunkThatCallGuestReaches) {
    const uint32_t swkbd = acquire("swkbd.rpl");
    const uint32_t address = find_export(swkbd, false, kCreate);
    EXPECT_GE(address, 0xC1000000u);
    EXPECT_EQ(find_export(swkbd, false, kCreate), address);
    EXPECT_EQ(find_export(swkbd, true, kCreate), address) << "keyed by name alone";

    GuestContext ctx{};
    ctx.r[3] = 20;
    // Goes through the guest call path rather than calling fake_export directly, which shows that
    // the address is bound to the handler.
    call_guest(&ctx, gmem(), address);
    EXPECT_EQ(export_calls, 1);
    EXPECT_EQ(ctx.r[3], 41u);
}

TEST_F(DynLoad, DataExportIsOneZeroBlockPerName) {
    const uint32_t m = acquire("nn_thing");
    const uint32_t block = find_export(m, true, "gTable");
    EXPECT_GE(block, 0x70000000u);
    EXPECT_LT(block, 0x71000000u);
    EXPECT_EQ(block % 8, 0u);
    for (uint32_t i = 0; i < 256; i += 4) EXPECT_EQ(get_be32(block + i), 0u);
    put_be32(block, 7);
    EXPECT_EQ(find_export(m, true, "gTable"), block);
    const uint32_t other = find_export(m, true, "gOther");
    // The first block spans 256 bytes, so a second name must start at or beyond its end; a lower
    // address would fail here.
    EXPECT_GE(other, block + 256);
}

TEST_F(DynLoad, CallingAnExportWithoutHandlerEndsTheRunNamingIt) {
    const uint32_t m = acquire("swkbd.rpl");
    // The lookup itself succeeds and yields a thunk; only calling it ends the run, with exit code
    // 2.
    const uint32_t missing = find_export(m, false, "SwkbdNothing__3RplFv");
    EXPECT_GE(missing, 0xC1000000u);
    EXPECT_EXIT(
        {
            GuestContext ctx{};
            call_guest(&ctx, gmem(), missing);
        },
        testing::ExitedWithCode(2), "recomp: import swkbd.SwkbdNothing__3RplFv has no HLE implementation\n");
}

TEST_F(DynLoad, UnknownHandleLooksUpTheQuestionMarkModule) {
    tnrx::os::register_module_export("?", "Known", fake_export);
    // Handle 77 was never given out after the renewal in SetUp, so the lookup falls to the module
    // registered as "?".
    const uint32_t address = find_export(77, false, "Known");
    GuestContext ctx{};
    ctx.r[3] = 1;
    call_guest(&ctx, gmem(), address);
    EXPECT_EQ(ctx.r[3], 3u);
    const uint32_t missing = find_export(78, false, "Absent");
    EXPECT_EXIT(
        {
            GuestContext c{};
            call_guest(&c, gmem(), missing);
        },
        testing::ExitedWithCode(2), "recomp: import \\?\\.Absent has no HLE implementation");
}

}  // namespace
