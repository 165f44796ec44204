// The sweep at start of what interrupted rewrites left in the data folder: the rewrite
// temporaries and the names earlier versions gave them, exactly those of Vanteo's own
// files; and nothing in a folder in which another process is writing, nor what a run is
// writing.
#include "app/startup/leftover_sweep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rewrite_temporary.h"
#include "platform/stream_file.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// The id of a process that has ended (and been reaped): no running process has it.
std::string ended_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FolderCase {
    const char* folder;
    std::vector<std::string> swept, kept;
};

std::vector<FolderCase> cases() {
    const std::string dead = ended_pid(), live = std::to_string(getpid());
    return {
        {"data",
         {".config.ini.saving-00abcd", "config.ini.tmp" + dead, "input.ini.tmp" + dead,
          "mods.ini.tmp" + dead},
         {"config.ini", "config.ini.tmp" + live, "notes.ini.tmp" + dead, "config.ini.tmp",
          "config.ini.tmpx" + dead, "quest1.tmp" + dead}},
        {"data/save/80000001",
         {".quest1.saving-a1B2c3", "quest1.tmp" + dead, "quest4.tmp" + dead,
          "vanteo-item-sets.ini.tmp" + dead},
         {"quest1", "quest1.tmp" + live, "quest5.tmp" + dead, "quest1.tmp", "config.ini.tmp" + dead}},
        {"data/cache",
         {".pipelines.bin.saving-000001", "pipelines.bin.tmp", "pipeline_cache.tmp"},
         {"pipelines.bin", "pipeline_cache.bin", "other.tmp", "pipelines.bin.tmp" + dead,
          "varyings.txt.tmp" + dead}},
        {"data/cache/shaders",
         {".0123456789abcdef.vert.spv.saving-00zz00", "0123456789abcdef.vert.spv.tmp" + dead,
          "fedcba9876543210.geom.meta.tmp" + dead, "varyings.txt.tmp" + dead, "version.txt.tmp" + dead},
         {"0123456789abcdef.vert.spv", "0123456789abcdef.frag.spv.tmp" + live,
          "0123456789ABCDEF.vert.spv.tmp" + dead, "0123456789abcdef.pixl.spv.tmp" + dead,
          "0123456789abcde.vert.spv.tmp" + dead, "pipelines.bin.tmp"}},
    };
}

void fill(const TempFolder& tmp, const std::vector<FolderCase>& all) {
    for (const FolderCase& c : all) {
        for (const std::string& n : c.swept) tmp.write(std::filesystem::path(c.folder) / n, "x");
        for (const std::string& n : c.kept) tmp.write(std::filesystem::path(c.folder) / n, "x");
    }
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(StartLeftovers, EachFolderLosesItsOwnLeftoversAndNothingElse) {
    TempFolder tmp;
    const std::vector<FolderCase> all = cases();
    fill(tmp, all);
    tnrx::app::remove_start_leftovers(tnrx::boot::AppPaths(tmp / "bin/vanteo", tmp / "data"));
    for (const FolderCase& c : all) EXPECT_EQ(names_in(tmp / c.folder), sorted(c.kept)) << c.folder;
}

// A process writing in a folder holds its lock: that folder keeps every leftover, the
// others are swept as usual.
TEST(StartLeftovers, AFolderAnotherProcessWritesInKeepsItsLeftovers) {
    for (const char* held : {"data", "data/save/80000001", "data/cache", "data/cache/shaders"}) {
        SCOPED_TRACE(held);
        TempFolder tmp;
        const std::vector<FolderCase> all = cases();
        fill(tmp, all);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t writer = fork();
        if (writer == 0) {
            const tnrx::platform::FolderWriteLock writing(tmp / held, LOCK_SH);
            const char c = writing.locked() ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        EXPECT_EQ(c, 'y');
        tnrx::app::remove_start_leftovers(tnrx::boot::AppPaths(tmp / "bin/vanteo", tmp / "data"));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        for (const FolderCase& c : all) {
            std::vector<std::string> left = c.kept;
            if (std::string(c.folder) == held) left.insert(left.end(), c.swept.begin(), c.swept.end());
            EXPECT_EQ(names_in(tmp / c.folder), sorted(left)) << c.folder;
        }
    }
}

// A second start while a run writes into the same data folder: a capture written at its
// path has no temporary to lose, and a stream put in place at its close holds its
// folder's lock, so both end whole.
TEST(StartLeftovers, WhatARunIsWritingIsNeverSwept) {
    TempFolder tmp;
    using tnrx::platform::StreamFile;
    StreamFile capture, archive;
    ASSERT_FALSE(capture.open(tmp / "data/capture.wav", true));
    ASSERT_FALSE(
        archive.open(tmp / "data/cache/out.wua", true, tnrx::platform::StreamPlacing::whole_at_close));
    for (StreamFile* stream : {&capture, &archive}) {
        stream->write("first half, ");
        ASSERT_TRUE(stream->flush());
    }
    tnrx::app::remove_start_leftovers(tnrx::boot::AppPaths(tmp / "bin/vanteo", tmp / "data"));
    for (StreamFile* stream : {&capture, &archive}) {
        stream->write("second half");
        EXPECT_FALSE(stream->close()) << stream->path();
    }
    EXPECT_EQ(tmp.read("data/capture.wav"), "first half, second half");
    EXPECT_EQ(tmp.read("data/cache/out.wua"), "first half, second half");
    EXPECT_EQ(names_in(tmp / "data/cache"), std::vector<std::string>{"out.wua"});
}
