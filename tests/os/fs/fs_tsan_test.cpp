// The guest file system's threaded cases, for the ThreadSanitizer build: many threads
// opening, reading, writing, stating and closing at once, one file closed while others
// read it, and SAVE calls from several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/os/fs/fs_world.h"

namespace {

using namespace tnrx::test;

// Each thread works in its own scratch range and on its own save file, all through the
// shared handle table, last status and save path buffer.
TEST(FsThreads, ManyThreadsOpenReadWriteAndClose) {
    FsWorld w;
    w.tmp.write("data/save/shared.bin", std::string(4096, 's'));
    int32_t shared = 0;
    put_cstring(kPathArg, "/vol/save/shared.bin");
    put_cstring(kModeArg, "r");
    ASSERT_EQ(fs_call("FSOpenFile", {1, 2, kPathArg, kModeArg, kHandleOut, 0}), 0);
    shared = int32_t(get_be32(kHandleOut));

    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, shared] {
            const uint32_t base = kScratch + 0x20000 + uint32_t(t) * 0x4000;
            const std::string name = "t" + std::to_string(t);
            put_cstring(base, name);
            put_cstring(base + 0x100, "w");
            put_cstring(base + 0x104, "r");
            for (int i = 0; i < 50; ++i) {
                fs_call("nn_save.SAVEOpenFile", {1, 2, 1, base, base + 0x100, base + 0x200, 0});
                const uint32_t h = get_be32(base + 0x200);
                fs_call("FSWriteFile", {1, 2, base, 1, 2, h});
                fs_call("FSGetStatFile", {1, 2, h, base + 0x300});
                fs_call("FSCloseFile", {1, 2, h});
                fs_call("FSReadFileWithPos", {1, 2, base + 0x1000, 1, 16, uint32_t(i), uint32_t(shared)});
                fs_call("FSGetLastError", {});
            }
        });
    }
    // Meanwhile the shared file is closed under the readers.
    std::this_thread::yield();
    fs_call("FSCloseFile", {1, 2, uint32_t(shared)});
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(w.tmp.read("data/save/80000001/t" + std::to_string(t)), "t" + std::to_string(t));
    }
}

}  // namespace
