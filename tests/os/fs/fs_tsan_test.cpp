// The guest file system's threaded cases, for the ThreadSanitizer build: many threads
// opening, reading, writing, stating and closing at once, one file closed while others
// read it, SAVE calls from several threads, a close racing every other call on its handle,
// and the launcher's slot patches racing the game's writes and closes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/save_write_lock.h"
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

// One handle, opened for writing or for reading, used by four threads at once (write or
// read, stat, flush, seek) while another thread closes it: the record lives until the last
// call on it returns, the close writes back what was written before it, and a call after
// the close fails instead of touching a freed record.
TEST(FsThreads, ACloseRacesEveryCallOnItsHandle) {
    FsWorld w;
    w.tmp.write("data/save/80000001/read.bin", std::string(4096, 'r'));
    for (const char* mode : {"w", "r"}) {
        for (int round = 0; round < 40; ++round) {
            int32_t handle = 0;
            const std::string path =
                std::string("/vol/save/80000001/") + (*mode == 'w' ? "race.bin" : "read.bin");
            ASSERT_EQ(open_file(path, mode, &handle), 0);
            std::atomic<int> started{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([t, handle, &started] {
                    const uint32_t base = kScratch + 0x40000 + uint32_t(t) * 0x1000;
                    const uint32_t h = uint32_t(handle);
                    ++started;
                    for (int i = 0; i < 30; ++i) {
                        switch (t) {
                            case 0: fs_call("FSWriteFile", {1, 2, base, 1, 64, h}); break;
                            case 1: fs_call("FSReadFile", {1, 2, base, 1, 64, h}); break;
                            case 2: fs_call("FSGetStatFile", {1, 2, h, base}); break;
                            default:
                                fs_call("FSFlushFile", {1, 2, h});
                                // Whole pieces only: a position off the 64-byte grid would make the size
                                // check below fail on a race that did nothing wrong.
                                fs_call("FSSetPosFile", {1, 2, h, uint32_t(i) * 64});
                        }
                    }
                });
            }
            while (started.load() < 4) std::this_thread::yield();
            EXPECT_EQ(fs_call("FSCloseFile", {1, 2, uint32_t(handle)}), 0);
            for (auto& th : threads) th.join();
            EXPECT_NE(fs_call("FSGetStatFile", {1, 2, uint32_t(handle), kRecord}), 0) << "closed";
        }
    }
    // Every write landed whole: the file is a run of 64-byte pieces.
    EXPECT_EQ(w.tmp.read("data/save/80000001/race.bin").size() % 64, 0u);
}

// The launcher patching a slot of a save the game writes and closes in a loop through the
// file calls: each copy is patched under its own lock, never while it is written back.
TEST(FsThreads, SlotPatchesRaceTheGamesWritesAndCloses) {
    FsWorld w;
    w.tmp.write("data/save/80000001/quest1", std::string(256, 'g'));
    const std::filesystem::path host = w.save() / "80000001/quest1";
    std::atomic<bool> stop{false};
    std::atomic<int> patches{0};
    std::thread launcher([&] {
        const std::string slot(32, 'L');
        while (!stop.load()) {
            {
                std::lock_guard lock(tnrx::platform::save_write_lock());
                tnrx::platform::patch_open_saves(host, 64, reinterpret_cast<const uint8_t*>(slot.data()),
                                                 slot.size());
            }
            ++patches;
        }
    });
    for (int i = 0; i < 100; ++i) {
        int32_t h = 0;
        ASSERT_EQ(open_file("/vol/save/80000001/quest1", "r+", &h), 0);
        ASSERT_EQ(write_file(h, std::string(16, char('a' + i % 26))), 16u);
        // Now and then a whole patch falls while the copy is open, so the slot must reach the
        // file however the threads are scheduled; the other rounds race freely.
        if (i % 10 == 9) {
            const int seen = patches.load();
            while (patches.load() < seen + 2) std::this_thread::yield();
        }
        fs_call("FSFlushFile", {1, 2, uint32_t(h)});
        fs_call("FSCloseFile", {1, 2, uint32_t(h)});
    }
    stop = true;
    launcher.join();
    const std::string bytes = w.tmp.read("data/save/80000001/quest1");
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes.substr(0, 16), std::string(16, char('a' + 99 % 26)));
    EXPECT_EQ(bytes.substr(64, 32), std::string(32, 'L'));
}

}  // namespace
