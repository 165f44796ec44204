// pipelines.bin between writers: processes that make and append to it at the same instant,
// a writer killed mid-append, a file another instance deleted or replaced, and what is no
// regular file in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "gfx/renderer/pipeline_files/pipeline_records.h"
#include "platform/file_write.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/renderer/fake_prewarm.h"

using namespace tnrx::gfx;
using fake_prewarm::kHeader;
using fake_prewarm::record;
namespace fs = std::filesystem;

namespace {

// Waits for the child; its exit code, or 128 + the signal that ended it.
int wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Two processes released at one instant into a folder without the file, both making it:
// every record either appends is in it once, also the keys both append.
TEST(PipelineRecordWriters, TwoProcessesMakingTheFileAtOnceLoseAndDoubleNothing) {
    if (!alone_in_process()) return;
    const std::vector<std::string> expected = {"both 1", "both 2", "child 0", "child 1"};
    for (int round = 0; round < 200; ++round) {
        TempFolder tmp;
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                close(go[1]);
                char byte;
                while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
                }
                PipelineRecordLog log(tmp.path());
                const bool ok = log.append_pipeline_record("both 1") &&
                                log.append_pipeline_record("child " + std::to_string(c)) &&
                                log.append_pipeline_record("both 2") && log.append_pipeline_record("both 1");
                _exit(ok ? 0 : 1);
            }
        }
        close(go[0]);
        close(go[1]);  // both read the end of the pipe now
        for (pid_t child : children) EXPECT_EQ(wait_for(child), 0) << "round " << round;
        const PipelineRecordFile f = read_pipeline_records(tmp.path());
        ASSERT_EQ(f.status, PipelineRecordStatus::kValid) << "round " << round;
        std::vector<std::string> records = f.records;
        std::sort(records.begin(), records.end());
        ASSERT_EQ(records, expected) << "round " << round;
    }
}

// Wherever a kill lands in a writer's appends, the file holds the records it wrote, in its
// order, and at most a torn one after them; the next writer goes on after the whole ones.
TEST(PipelineRecordWriters, AWriterKilledMidAppendLeavesItsWholeRecords) {
    if (!alone_in_process()) return;
    auto key = [](int i) {
        return std::string(size_t(100 + i % 700), char('a' + i % 26)) + std::to_string(i);
    };
    for (int round = 0; round < 20; ++round) {
        TempFolder tmp;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PipelineRecordLog log(tmp.path());
            for (int i = 0; i < 20000; ++i)
                if (!log.append_pipeline_record(key(i))) _exit(1);
            _exit(0);
        }
        // Killed once it has written something, at a size that differs from round to round.
        const off_t after = 4096 + off_t(round) * 3001;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct stat st {};
        while (std::chrono::steady_clock::now() < deadline &&
               (stat((tmp / "pipelines.bin").c_str(), &st) != 0 || st.st_size < after))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(child, SIGKILL);
        const int ended = wait_for(child);
        ASSERT_TRUE(ended == 0 || ended == 128 + SIGKILL) << ended;

        const PipelineRecordFile before = parse_pipeline_records(tmp.read("pipelines.bin"));
        ASSERT_TRUE(before.status == PipelineRecordStatus::kValid ||
                    before.status == PipelineRecordStatus::kTorn)
            << "round " << round;
        for (size_t i = 0; i < before.records.size(); ++i)
            ASSERT_EQ(before.records[i], key(int(i))) << "round " << round << ", record " << i;
        PipelineRecordLog next(tmp.path());
        ASSERT_TRUE(next.append_pipeline_record("after"));
        const PipelineRecordFile f = parse_pipeline_records(tmp.read("pipelines.bin"));
        ASSERT_EQ(f.status, PipelineRecordStatus::kValid) << "round " << round;
        ASSERT_EQ(f.records.size(), before.records.size() + 1) << "round " << round;
        EXPECT_EQ(f.records.back(), "after");
    }
}

// Records go into the file in place, so it stays the file its writers lock; when another
// instance deleted it (a prewarm of another version) or renamed a new one over it, the
// next append goes to the file now at the path, and knows the keys that one holds.
TEST(PipelineRecordWriters, AppendsStayInTheFileAndFollowOneThatReplacedIt) {
    TempFolder tmp;
    const fs::path file = tmp / "pipelines.bin";
    PipelineRecordLog log(tmp.path());
    ASSERT_TRUE(log.append_pipeline_record("a"));
    struct stat first {
    }, now{};
    ASSERT_EQ(stat(file.c_str(), &first), 0);
    ASSERT_TRUE(log.append_pipeline_record("b"));
    ASSERT_EQ(stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, first.st_ino);
    EXPECT_EQ(tmp.read("pipelines.bin"), kHeader + record("a") + record("b"));

    fs::remove(file);
    ASSERT_TRUE(log.append_pipeline_record("a"));
    EXPECT_EQ(tmp.read("pipelines.bin"), kHeader + record("a"));

    ASSERT_FALSE(tnrx::platform::write_file(file, kHeader + record("x") + record("y")));
    ASSERT_TRUE(log.append_pipeline_record("y"));
    ASSERT_TRUE(log.append_pipeline_record("a"));
    EXPECT_EQ(tmp.read("pipelines.bin"), kHeader + record("x") + record("y") + record("a"));
}

// A folder, a FIFO or a device in place of the file is told at once and gets nothing: the
// appender neither waits for a FIFO's reader nor writes records into it.
TEST(PipelineRecordWriters, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& file);
        const char* reason;
    } cases[] = {
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, std::strerror(EISDIR)},
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
         "Not a regular file"},
        {"link to a device", [](const fs::path& file) { fs::create_symlink("/dev/null", file); },
         "Not a regular file"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const fs::path file = tmp / "pipelines.bin";
        c.make(file);
        // A reader on the FIFO, so that a write into it would come back instead of waiting.
        const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        std::vector<std::string> reports;
        PipelineRecordLog log(tmp.path(), [&](const std::string& why) { reports.push_back(why); });
        EXPECT_FALSE(log.append_pipeline_record("key")) << c.name;
        EXPECT_EQ(reports, std::vector<std::string>{"cannot write " + file.string() + ": " + c.reason})
            << c.name;
        if (reader >= 0) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << c.name << ": bytes were written into it";
            ::close(reader);
        }
    }
}
