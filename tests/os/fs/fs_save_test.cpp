// nn_save and proc_ui: the save paths handed to the FS calls, the registers moved down,
// the save folders, the free-space answer, and two threads saving at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/os/fs/fs_world.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;

// Address 0 gives an empty string. Any other address is read up to the first zero byte, so the
// guest text there must be terminated.
std::string guest_cstring(uint32_t address) {
    return address ? std::string(reinterpret_cast<const char*>(gmem() + address)) : "";
}

// What a stand-in FS handler saw: the path at r5 and the registers after it.
struct Seen {
    std::string path;
    uint32_t r6 = 0, r7 = 0, r8 = 0;
};
// Each captured call replaces the whole record. If a call never reaches capture, the values of the
// call before remain, which is why the tests also check for the 0x77 result.
Seen g_seen;

// Stands in for a coreinit handler. It takes the path from r5, where the FS calls expect it, and
// answers 0x77, so a caller that gets 0x77 back knows that the handler's own result was passed
// through.
void capture(GuestContext* ctx, uint8_t*) {
    g_seen = {guest_cstring(ctx->r[5]), ctx->r[6], ctx->r[7], ctx->r[8]};
    ctx->r[3] = 0x77;
}

// Runs a SAVE call with client 1, block 2, the slot, the path address and then rest, from r3 on.
// The slot is in r5 and the path in r6, so rest starts at r7. The FS call has no slot, so its
// handler must see the path in r5 and rest from r6. The path is put at kPathArg, one fixed
// address, so this helper is not for calls from several threads.
int32_t save_call(const char* call, uint32_t slot, std::string_view path,
                  std::initializer_list<uint32_t> rest) {
    put_cstring(kPathArg, path);
    std::vector<uint32_t> args{1, 2, slot, kPathArg};
    args.insert(args.end(), rest.begin(), rest.end());
    const HleCall save{.prefix = "nn_save."};
    GuestContext ctx = save.record_words(args);
    save.run(call, ctx);
    return int32_t(ctx.r[3]);
}

TEST(SaveOpenFile, BuildsTheSlotPathAndMovesTheArgumentsDown) {
    FsWorld w;
    register_hle("coreinit.FSOpenFile", capture);
    struct Row {
        uint32_t slot;
        std::string path;
        std::string expected;
    };
    // Slot 255 maps to common, and the slots 0, 1 and 3 to 80000001. A leading slash is not
    // doubled, and an empty path names the folder without a trailing slash. In the last row the 19
    // characters of "/vol/save/80000001/" and 600 of the name make 619, cut to 511, so 492 of the
    // p's remain.
    const Row rows[] = {
        {1, "data.bin", "/vol/save/80000001/data.bin"},
        {255, "/data.bin", "/vol/save/common/data.bin"},
        {3, "x/y", "/vol/save/80000001/x/y"},
        {0, "", "/vol/save/80000001"},
        {1, std::string(600, 'p'), ("/vol/save/80000001/" + std::string(600, 'p')).substr(0, 511)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(save_call("SAVEOpenFile", row.slot, row.path, {kModeArg, kHandleOut, 0xFFFFFFFF}), 0x77);
        EXPECT_EQ(g_seen.path, row.expected) << row.slot << " " << row.path.substr(0, 20);
        EXPECT_EQ(g_seen.r6, kModeArg);
        EXPECT_EQ(g_seen.r7, kHandleOut);
        EXPECT_EQ(g_seen.r8, 0xFFFFFFFFu);
    }

    // SAVEGetStat has no mode argument, so the record address moves from r7 to r6 and the last
    // word from r8 to r7.
    register_hle("coreinit.FSGetStat", capture);
    EXPECT_EQ(save_call("SAVEGetStat", 255, "s", {kRecord, 0xFFFFFFFF}), 0x77);
    EXPECT_EQ(g_seen.path, "/vol/save/common/s");
    EXPECT_EQ(g_seen.r6, kRecord);
    EXPECT_EQ(g_seen.r7, 0xFFFFFFFFu);
    register_hle("coreinit.FSMakeDir", capture);
    register_hle("coreinit.FSRemove", capture);
    // Only one word follows the path here, and it moves from r7 to r6.
    for (const char* call : {"SAVEMakeDir", "SAVERemove"}) {
        EXPECT_EQ(save_call(call, 1, "d", {0xFFFFFFFF}), 0x77) << call;
        EXPECT_EQ(g_seen.path, "/vol/save/80000001/d") << call;
        EXPECT_EQ(g_seen.r6, 0xFFFFFFFFu) << call;
    }
}

TEST(SaveCalls, ReachTheFileSystem) {
    FsWorld w;
    GuestContext ctx{};
    ctx.r[3] = 1;
    call_hle("nn_save.SAVEInitSaveDir", ctx);
    EXPECT_EQ(ctx.r[3], 0u);
    EXPECT_TRUE(std::filesystem::is_directory(w.save() / "80000001"));
    // The first call left its status in r3, so the slot has to be set again.
    ctx.r[3] = 255;
    call_hle("nn_save.SAVEInitSaveDir", ctx);
    EXPECT_TRUE(std::filesystem::is_directory(w.save() / "common"));

    // The slot's folder itself: a folder, so a read open answers -7.
    EXPECT_EQ(save_call("SAVEOpenFile", 1, "", {kModeArg, kHandleOut, 0}), -7);
    put_cstring(kModeArg, "w");
    EXPECT_EQ(save_call("SAVEOpenFile", 1, "game.sav", {kModeArg, kHandleOut, 0}), 0);
    const int32_t h = int32_t(get_be32(kHandleOut));
    EXPECT_EQ(write_file(h, "saved"), 5u);
    // The close writes the data back, so it comes before the host file is read.
    EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(h)}), 0);
    EXPECT_EQ(w.tmp.read("data/save/80000001/game.sav"), "saved");
    EXPECT_EQ(save_call("SAVEGetStat", 1, "game.sav", {kRecord, 0}), 0);
    // The size is at offset 0x10 of the stat record: 5 for "saved".
    EXPECT_EQ(get_be32(kRecord + 0x10), 5u);
    EXPECT_EQ(save_call("SAVEMakeDir", 255, "sub", {0}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(w.save() / "common/sub"));
    EXPECT_EQ(save_call("SAVERemove", 255, "sub", {0}), 0);
    // The first remove took the folder away, so the same call now answers -6.
    EXPECT_EQ(save_call("SAVERemove", 255, "sub", {0}), -6);
}

TEST(SaveCalls, FixedAnswersAndProcessUi) {
    FsWorld w;
    // Filling with 0xFF first makes the zero bytes of the answer visible as written, and shows any
    // byte written past its end.
    std::memset(gmem() + kRecord, 0xFF, 16);
    EXPECT_EQ(fs_call("nn_save.SAVEGetFreeSpaceSize", {1, 2, 1, kRecord, 0}), 0);
    // A big-endian 64-bit 0x04000000, which is 64 MiB.
    const uint8_t expected[8] = {0, 0, 0, 0, 0x04, 0, 0, 0};
    EXPECT_EQ(std::memcmp(gmem() + kRecord, expected, 8), 0);
    EXPECT_EQ(gmem()[kRecord + 8], 0xFF);
    // With a result address of 0 the call still answers 0.
    EXPECT_EQ(fs_call("nn_save.SAVEGetFreeSpaceSize", {1, 2, 1, 0, 0}), 0);
    // r3 goes in as 9, so a 0 here was set by the call. ProcUIProcessMessages is listed twice to
    // check that a second call answers the same.
    for (const char* call : {"nn_save.SAVEInit", "nn_save.SAVEFlushQuota", "proc_ui.ProcUIProcessMessages",
                             "proc_ui.ProcUIProcessMessages"}) {
        EXPECT_EQ(fs_call(call, {9}), 0) << call;
    }
    // These calls leave r3 as it was: 9 in, 9 out.
    for (const char* call : {"nn_save.SAVEShutdown", "proc_ui.ProcUIInit", "proc_ui.ProcUIShutdown",
                             "proc_ui.ProcUIRegisterCallback", "proc_ui.ProcUISetMEM1Storage",
                             "proc_ui.ProcUISetBucketStorage", "proc_ui.ProcUIDrawDoneRelease"}) {
        EXPECT_EQ(fs_call(call, {9}), 9) << call;
    }
}

// A stand-in FSOpenFile that reads its path, waits a little, and checks that nobody
// changed the path under it before it returns.
std::atomic<int> g_changed{0};
// Two kinds of mix-up are told apart: a path overwritten during the wait counts in g_changed, and
// a path that was already wrong on entry gives 1 in r3, which the saver threads count.
void slow_open(GuestContext* ctx, uint8_t*) {
    const std::string before = guest_cstring(ctx->r[5]);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (guest_cstring(ctx->r[5]) != before) ++g_changed;
    ctx->r[3] = before == "/vol/save/common/a" || before == "/vol/save/80000001/b" ? 0 : 1;
}

TEST(SaveOpenFile, TwoThreadsSavingAtOnceKeepTheirOwnPaths) {
    FsWorld w;
    register_hle("coreinit.FSOpenFile", slow_open);
    // Each thread has its path at its own address. With save_call both would write kPathArg, and
    // the test itself would cause the race it looks for.
    put_cstring(kScratch + 0x3000, "a");
    put_cstring(kScratch + 0x3100, "b");
    std::atomic<int> wrong{0};
    auto saver = [&](uint32_t slot, uint32_t path) {
        // At 200 microseconds or more for each open, a thread runs for at least 40 ms, which gives
        // the two time to overlap.
        for (int i = 0; i < 200; ++i) {
            GuestContext ctx{};
            ctx.r[5] = slot;
            ctx.r[6] = path;
            call_hle("nn_save.SAVEOpenFile", ctx);
            if (ctx.r[3] != 0) ++wrong;
        }
    };
    std::thread a(saver, 255, kScratch + 0x3000);
    std::thread b(saver, 1, kScratch + 0x3100);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g_changed, 0);
}

}  // namespace
