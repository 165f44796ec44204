// The pipeline files across runs: pipelines.bin written and read back to its last whole record, and
// the pipeline cache data checked against the device and saved through a temporary (on
// lavapipe).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "gfx/present/presenter.h"
#include "gfx/renderer/core/warnings.h"
#include "gfx/renderer/pipeline_files/pipeline_cache_file.h"
#include "gfx/renderer/pipeline_files/pipeline_files_check.h"
#include "gfx/renderer/pipeline_files/pipeline_prewarm.h"
#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "gfx/renderer/pipeline_files/pipeline_records.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/fixtures/write_faults.h"
#include "tests/gfx/renderer/fake_prewarm.h"
#include "tests/gfx/stdout_capture.h"
#include "platform/rewrite_temporary.h"

using namespace tnrx::gfx;
using namespace fake_prewarm;
namespace fs = std::filesystem;

TEST(PipelineRecords, AppendedRecordsReadBackInOrder) {
    TempFolder tmp;
    PipelineRecordLog log(tmp.path());
    const std::string a(124, 'a'), b = "bb", empty;
    ASSERT_TRUE(log.append_pipeline_record(a));
    ASSERT_TRUE(log.append_pipeline_record(b));
    ASSERT_TRUE(log.append_pipeline_record(a));  // in the file already: not again
    ASSERT_TRUE(log.append_pipeline_record(empty));
    EXPECT_EQ(tmp.read("pipelines.bin"), kHeader + record(a) + record(b) + record(empty));
    EXPECT_FALSE(fs::exists(tnrx::platform::rewrite_temporary(tmp / "pipelines.bin")));
    // A later run appends to the valid file it finds, what it does not hold yet.
    PipelineRecordLog next(tmp.path());
    ASSERT_TRUE(next.append_pipeline_record(b));
    ASSERT_TRUE(next.append_pipeline_record("c"));
    const PipelineRecordFile f = read_pipeline_records(tmp.path());
    ASSERT_EQ(f.status, PipelineRecordStatus::kValid);
    EXPECT_EQ(f.records, (std::vector<std::string>{a, b, empty, "c"}));
    // Without a pipeline folder nothing is written.
    PipelineRecordLog none;
    EXPECT_TRUE(none.append_pipeline_record(a));
}

// Two instances on one folder append the pipelines both build, each in its own order and at
// the same moments: every record is in the file once, none is lost.
TEST(PipelineRecords, WritersOnOneFolderRecordEachKeyOnceAndLoseNone) {
    TempFolder tmp;
    // Two that start together: the second finds the first's record and adds nothing.
    PipelineRecordLog first(tmp.path()), second(tmp.path());
    const std::string key(252, 'k');
    ASSERT_TRUE(first.append_pipeline_record(key));
    ASSERT_TRUE(second.append_pipeline_record(key));
    EXPECT_EQ(tmp.read("pipelines.bin").size(), 268u);
    // One's later record does not drop what the other wrote in between.
    ASSERT_TRUE(second.append_pipeline_record("from second"));
    ASSERT_TRUE(first.append_pipeline_record("from first"));
    EXPECT_EQ(read_pipeline_records(tmp.path()).records,
              (std::vector<std::string>{key, "from second", "from first"}));

    // At once: writers on threads of their own (a flock is held per open file, as between
    // processes) append the same keys in different orders.
    tmp.write("pipelines.bin", kHeader);
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("key " + std::to_string(i));
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            PipelineRecordLog log(tmp.path());
            for (size_t i = 0; i < keys.size(); ++i)
                if (!log.append_pipeline_record(keys[(i * 7 + size_t(w) * 11) % keys.size()])) ++failed;
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failed.load(), 0);
    std::vector<std::string> records = read_pipeline_records(tmp.path()).records;
    std::sort(records.begin(), records.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(records, keys);
}

// pipelines.bin as a link to a file elsewhere is read and written through, under the lock
// of the file it names, and stays a link; a FIFO in its place holds neither the prewarm nor
// the appender's read up.
TEST(PipelineRecords, ALinkIsWrittenThroughAndAFifoHoldsNothingUp) {
    TempFolder tmp;
    tmp.write("elsewhere/records.bin", kHeader + record("k1"));
    fs::create_directory(tmp / "cache");
    fs::create_symlink(tmp / "elsewhere/records.bin", tmp / "cache/pipelines.bin");
    PipelineRecordLog log(tmp / "cache"), other(tmp / "cache");
    ASSERT_TRUE(log.append_pipeline_record("k2"));
    ASSERT_TRUE(other.append_pipeline_record("k1"));
    ASSERT_TRUE(other.append_pipeline_record("k2"));
    EXPECT_TRUE(fs::is_symlink(tmp / "cache/pipelines.bin"));
    EXPECT_EQ(tmp.read("elsewhere/records.bin"), kHeader + record("k1") + record("k2"));

    TempFolder fifo;
    ASSERT_EQ(mkfifo((fifo / "pipelines.bin").c_str(), 0644), 0);
    FakeRenderer r;
    EXPECT_EQ(prewarm_recorded_pipelines(fifo.path(), r.hooks(), 4), 0u);
    EXPECT_EQ(read_pipeline_records(fifo.path()).status, PipelineRecordStatus::kMissing);
    EXPECT_EQ(fs::status(fifo / "pipelines.bin").type(), fs::file_type::fifo);
}

// Something in place of either pipeline file that cannot be read is told with its reason
// and the run goes on as without the file (no prewarm, an empty cache); an install, which
// makes the caches ready, is refused for it. Missing files are neither told nor refused.
TEST(PipelineFiles, AFileThatCannotBeReadIsToldAndUsedAsMissing) {
    VkPhysicalDeviceProperties dev{};
    TempFolder empty;
    std::string unread = "stale";
    EXPECT_TRUE(load_pipeline_cache_data(empty.path(), dev, &unread).empty());
    EXPECT_EQ(unread, "");
    EXPECT_EQ(read_pipeline_records(empty.path()).unread, "");
    EXPECT_EQ(pipeline_files_refusal(empty.path()), "");
    EXPECT_EQ(pipeline_files_refusal(empty / "none"), "");

    const struct {
        const char* name;
        const char* limit;
        uint64_t limit_bytes;
    } files[] = {{"pipeline_cache.bin", "512 MiB", kMaxPipelineCacheBytes},
                 {"pipelines.bin", "64 MiB", kMaxPipelineRecordBytes}};
    for (const auto& [name, limit, limit_bytes] : files) {
        for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
            SCOPED_TRACE(std::string(name) + " " + kind.name);
            TempFolder tmp;
            const fs::path file = tmp / name;
            ASSERT_TRUE(tnrx::fixture::make_unreadable(file, kind, limit_bytes + 1));
            tnrx::fixture::FifoOpenGuard guard(file, kind);
            const std::string told =
                "cannot read " + file.string() + ": " + tnrx::fixture::unreadable_reason(kind, limit);
            FakeRenderer r;
            if (std::string(name) == "pipelines.bin") {
                EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks(), 2), 0u);
                EXPECT_EQ(r.warnings, std::vector<std::string>{told + "; no pipelines are built ahead"});
            } else {
                EXPECT_TRUE(load_pipeline_cache_data(tmp.path(), dev, &unread).empty());
                EXPECT_EQ(unread, told + "; the pipeline cache starts empty");
            }
            EXPECT_EQ(pipeline_files_refusal(tmp.path()), told + "; the pipeline cache cannot be kept there");
            EXPECT_FALSE(guard.waited()) << "a reader waited for a writer";
        }
    }
}

// The renderer's warnings escape the line they print: a pipeline file's refusal reaches the
// terminal with its path escaped once, a backslash as "\\" and a line break as "\x0a".
TEST(PipelineFiles, AnUnreadFilesLineIsEscapedOnceOnTheTerminal) {
    TempFolder tmp;
    const fs::path folder = tmp / "a\\b\nc";
    ASSERT_TRUE(fs::create_directories(folder / "pipeline_cache.bin"));
    ASSERT_TRUE(fs::create_directories(folder / "pipelines.bin"));
    const std::string shown = tmp.path().string() + "/a\\\\b\\x0ac";
    std::string unread;
    load_pipeline_cache_data(folder, VkPhysicalDeviceProperties{}, &unread);
    const struct {
        std::string line, printed;
    } cases[] = {
        {unread, "renderer: cannot read " + shown +
                     "/pipeline_cache.bin: Is a directory; the pipeline cache starts empty\n"},
        {read_pipeline_records(folder).unread,
         "renderer: cannot read " + shown + "/pipelines.bin: Is a directory; no pipelines are built ahead\n"},
    };
    for (const auto& [line, printed] : cases) {
        Warnings warnings;
        testing::internal::CaptureStderr();
        warnings.warn_once(line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), printed);
    }
}

// A record that cannot be written is reported with the file and the reason, and kept: the
// next append that can write puts it in the file too.
TEST(PipelineRecords, ARecordThatCannotBeWrittenIsReportedAndKept) {
    TempFolder tmp;
    tmp.write("cache", "a file where the folder should be");
    std::vector<std::string> reports;
    PipelineRecordLog log(tmp / "cache", [&](const std::string& why) { reports.push_back(why); });
    EXPECT_FALSE(log.append_pipeline_record("k1"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "cannot write " + (tmp / "cache" / "pipelines.bin").string() + ": " + std::strerror(ENOTDIR));
    fs::remove(tmp / "cache");
    fs::create_directory(tmp / "cache");
    EXPECT_TRUE(log.append_pipeline_record("k2"));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(read_pipeline_records(tmp / "cache").records, (std::vector<std::string>{"k1", "k2"}));
}

TEST(PipelineRecords, AFileThatFailsItsCheckIsUsedForNothing) {
    struct Case {
        const char* name;
        std::string bytes;
        PipelineRecordStatus status;
        bool kept;
    } cases[] = {
        {"11 bytes", kHeader.substr(0, 11), PipelineRecordStatus::kNotOurs, true},
        {"foreign magic", "TNRXPIPF" + u32(2) + record("k"), PipelineRecordStatus::kNotOurs, true},
        {"version 1", "TNRXPIPE" + u32(1) + record("k"), PipelineRecordStatus::kOldVersion, false},
        {"header only", kHeader, PipelineRecordStatus::kValid, true},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        tmp.write("pipelines.bin", c.bytes);
        const PipelineRecordFile f = read_pipeline_records(tmp.path());
        EXPECT_EQ(f.status, c.status) << c.name;
        EXPECT_TRUE(f.records.empty()) << c.name;
        EXPECT_EQ(fs::exists(tmp / "pipelines.bin"), c.kept) << c.name;
        // The prewarm builds nothing from it and reports no progress (but for the empty one).
        FakeRenderer r;
        EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks(), 4), 0u) << c.name;
        EXPECT_EQ(r.builds.load(), 0) << c.name;
        EXPECT_EQ(r.progress.size(), c.status == PipelineRecordStatus::kValid ? 1u : 0u) << c.name;
        // The next record starts a fresh file in place of a short or foreign one, and
        // after the old version's file was deleted.
        PipelineRecordLog log(tmp.path());
        ASSERT_TRUE(log.append_pipeline_record("new")) << c.name;
        EXPECT_EQ(tmp.read("pipelines.bin"), kHeader + record("new")) << c.name;
    }
}

// A tear after the last whole record (a cut length, a cut record, stray bytes): the whole
// records are prewarmed, the tear is cut off, and appends continue after the records.
TEST(PipelineRecords, ATornTailIsCutOffAndTheRecordsBeforeItKept) {
    const std::string whole = kHeader + record("k1") + record("k22");
    const std::pair<const char*, std::string> tails[] = {
        {"one stray byte", "\x01"},
        {"two stray bytes", std::string("\x00\x00", 2)},
        {"three stray bytes", std::string("\x05\x00\x00", 3)},
        {"record cut short", u32(9) + "short"},
        {"empty record's length cut", std::string(3, '\0')},
    };
    for (const auto& [name, tail] : tails) {
        TempFolder tmp;
        tmp.write("pipelines.bin", whole + tail);
        FakeRenderer r;
        EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks(), 4), 2u) << name;
        EXPECT_EQ(r.builds.load(), 2) << name;
        EXPECT_EQ(tmp.read("pipelines.bin"), whole) << name;
        PipelineRecordLog log(tmp.path());
        ASSERT_TRUE(log.append_pipeline_record("new")) << name;
        EXPECT_EQ(tmp.read("pipelines.bin"), whole + record("new")) << name;
        const PipelineRecordFile f = read_pipeline_records(tmp.path());
        EXPECT_EQ(f.status, PipelineRecordStatus::kValid) << name;
        EXPECT_EQ(f.records, (std::vector<std::string>{"k1", "k22", "new"})) << name;
    }
    // The appender drops a tear it finds itself, before any prewarm.
    TempFolder tmp;
    tmp.write("pipelines.bin", whole + "\x07\x00");
    PipelineRecordLog log(tmp.path());
    ASSERT_TRUE(log.append_pipeline_record("new"));
    EXPECT_EQ(tmp.read("pipelines.bin"), whole + record("new"));
}

// The appender does not replace a file of another version: the records go after it, and
// the next prewarm deletes it.
TEST(PipelineRecords, AppendingLeavesAFileOfAnotherVersionInPlace) {
    TempFolder tmp;
    const std::string other = "TNRXPIPE" + u32(3) + record("their key");
    tmp.write("pipelines.bin", other);
    PipelineRecordLog log(tmp.path());
    ASSERT_TRUE(log.append_pipeline_record("new"));
    EXPECT_EQ(tmp.read("pipelines.bin"), other + record("new"));
    FakeRenderer r;
    EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks(), 4), 0u);
    EXPECT_FALSE(fs::exists(tmp / "pipelines.bin"));
}

TEST(PipelineCacheFile, DataIsUsedOnlyForTheDeviceItCameFrom) {
    VkPhysicalDeviceProperties dev{};
    dev.vendorID = 0x10005;
    dev.deviceID = 7;
    for (uint32_t i = 0; i < VK_UUID_SIZE; ++i) dev.pipelineCacheUUID[i] = static_cast<uint8_t>(i + 1);
    auto header = [&](uint32_t length, uint32_t version, uint32_t vendor, uint32_t device, int uuid_change) {
        std::vector<uint8_t> d(48, 0xCC);
        const uint32_t w[4] = {length, version, vendor, device};
        std::memcpy(d.data(), w, 16);
        std::memcpy(d.data() + 16, dev.pipelineCacheUUID, VK_UUID_SIZE);
        if (uuid_change >= 0) d[16 + uuid_change] ^= 1;
        return d;
    };
    EXPECT_TRUE(pipeline_cache_data_fits(header(32, 1, 0x10005, 7, -1), dev));
    EXPECT_TRUE(pipeline_cache_data_fits(header(48, 1, 0x10005, 7, -1), dev));
    EXPECT_FALSE(pipeline_cache_data_fits(header(49, 1, 0x10005, 7, -1), dev));
    EXPECT_FALSE(pipeline_cache_data_fits(header(16, 1, 0x10005, 7, -1), dev));
    EXPECT_FALSE(pipeline_cache_data_fits(header(32, 2, 0x10005, 7, -1), dev));
    EXPECT_FALSE(pipeline_cache_data_fits(header(32, 1, 0x10006, 7, -1), dev));
    EXPECT_FALSE(pipeline_cache_data_fits(header(32, 1, 0x10005, 8, -1), dev));
    EXPECT_FALSE(pipeline_cache_data_fits(header(32, 1, 0x10005, 7, 15), dev));
    std::vector<uint8_t> short_data = header(32, 1, 0x10005, 7, -1);
    short_data.resize(31);
    EXPECT_FALSE(pipeline_cache_data_fits(short_data, dev));

    TempFolder tmp;
    const std::vector<uint8_t> good = header(32, 1, 0x10005, 7, -1);
    tmp.write("pipeline_cache.bin", std::string(good.begin(), good.end()));
    EXPECT_EQ(load_pipeline_cache_data(tmp.path(), dev), good);
    dev.deviceID = 8;
    EXPECT_TRUE(load_pipeline_cache_data(tmp.path(), dev).empty());
    EXPECT_TRUE(load_pipeline_cache_data(tmp / "none", dev).empty());
}

TEST(PipelineCacheFile, SavedOnlyWhenPipelinesChangedAndReloadedOnTheDevice) {
    StdoutCapture capture;
    TempFolder tmp;
    {
        Presenter p;
        ASSERT_TRUE(p.presenter_open("Vanteo", 64, 64, true)) << p.error;
        const VulkanContext& ctx = *p.vulkan_context();
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(ctx.physical_device, &props);

        // A foreign file is dropped: the cache starts empty and is still made.
        tmp.write("pipeline_cache.bin", std::string(64, 'x'));
        VkPipelineCache cache = create_pipeline_cache(ctx.device, tmp.path(), props);
        ASSERT_NE(cache, VK_NULL_HANDLE);
        uint64_t at_last_save = 0;
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 0, at_last_save));
        EXPECT_EQ(tmp.read("pipeline_cache.bin"), std::string(64, 'x'));
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, {}, 3, at_last_save));
        ASSERT_TRUE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 3, at_last_save));
        EXPECT_EQ(at_last_save, 3u);
        EXPECT_FALSE(fs::exists(tnrx::platform::rewrite_temporary(tmp / "pipeline_cache.bin")));
        const std::string saved = tmp.read("pipeline_cache.bin");
        const std::vector<uint8_t> bytes(saved.begin(), saved.end());
        EXPECT_TRUE(pipeline_cache_data_fits(bytes, props));
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 3, at_last_save));
        vkDestroyPipelineCache(ctx.device, cache, nullptr);

        // The next run hands the saved data back.
        EXPECT_EQ(load_pipeline_cache_data(tmp.path(), props), bytes);
        cache = create_pipeline_cache(ctx.device, tmp.path(), props);
        ASSERT_NE(cache, VK_NULL_HANDLE);
        // A failed write of the temporary leaves the old file whole.
        fs::create_directories(tnrx::platform::rewrite_temporary(tmp / "pipeline_cache.bin") / "blocker");
        std::string why;
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 4, at_last_save, &why));
        EXPECT_EQ(why, "cannot write " + (tmp / "pipeline_cache.bin").string() + ": Is a directory");
        EXPECT_EQ(at_last_save, 3u);
        EXPECT_EQ(tmp.read("pipeline_cache.bin"), saved);
        vkDestroyPipelineCache(ctx.device, cache, nullptr);
    }
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}

// A kill between pipelines.bin and pipeline_cache.bin leaves the cache file missing: the next
// save writes it though no pipeline was built since, and then waits for new ones again. A
// run without pipelines writes none.
TEST(PipelineCacheFile, AMissingFileIsWrittenWithoutNewPipelines) {
    StdoutCapture capture;
    TempFolder tmp;
    {
        Presenter p;
        ASSERT_TRUE(p.presenter_open("Vanteo", 64, 64, true)) << p.error;
        const VulkanContext& ctx = *p.vulkan_context();
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(ctx.physical_device, &props);
        VkPipelineCache cache = create_pipeline_cache(ctx.device, tmp.path(), props);
        ASSERT_NE(cache, VK_NULL_HANDLE);
        uint64_t at_last_save = 0;
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 0, at_last_save));
        EXPECT_FALSE(fs::exists(tmp / "pipeline_cache.bin"));
        at_last_save = 5;  // the count a prewarm leaves
        ASSERT_TRUE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 5, at_last_save));
        const std::string saved = tmp.read("pipeline_cache.bin");
        EXPECT_TRUE(pipeline_cache_data_fits(std::vector<uint8_t>(saved.begin(), saved.end()), props));
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 5, at_last_save));
        fs::remove(tmp / "pipeline_cache.bin");
        EXPECT_TRUE(save_pipeline_cache_file(ctx.device, cache, tmp.path(), 5, at_last_save));
        EXPECT_EQ(at_last_save, 5u);
        vkDestroyPipelineCache(ctx.device, cache, nullptr);
    }
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}

// Both pipeline files in a full, read-only or missing folder, or below a plain file: each
// says "cannot write <path>: <reason>" and leaves the folder as it was, pipelines.bin
// whether it is replaced (a foreign one) or appended to.
class PipelineFileFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(PipelineFileFaults, EachFileThatCannotBeWrittenSaysWhyAndKeepsTheOldOne) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, tmp.path(),
                   {{"pipelines.bin", "older records"}, {"pipeline_cache.bin", "older cache"}}))
        GTEST_SKIP() << "no mount namespace here";
    std::vector<std::string> reports;
    PipelineRecordLog log(f.parent(), [&](const std::string& why) { reports.push_back(why); });
    EXPECT_FALSE(log.append_pipeline_record("key"));
    EXPECT_EQ(reports, std::vector<std::string>{"cannot write " + f.reason("pipelines.bin", false)});
    // A record file is appended to in place: a record that fills the last page of the file
    // and needs another on a full disk leaves no part of itself behind.
    TempFolder in_place;
    WriteFaultFolder g;
    const std::string records = kHeader + record(std::string(4096 - 12 - 4 - 6, 'r'));
    ASSERT_TRUE(g.prepare(GetParam().fault, in_place.path(), {{"pipelines.bin", records}}));
    reports.clear();
    PipelineRecordLog appender(g.parent(), [&](const std::string& why) { reports.push_back(why); });
    EXPECT_FALSE(appender.append_pipeline_record(std::string(124, 'k')));
    EXPECT_EQ(reports, std::vector<std::string>{"cannot write " + g.reason("pipelines.bin", false)});
    EXPECT_TRUE(g.untouched()) << g.listing();

    StdoutCapture capture;
    {
        Presenter p;
        ASSERT_TRUE(p.presenter_open("Vanteo", 64, 64, true)) << p.error;
        const VulkanContext& ctx = *p.vulkan_context();
        VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        VkPipelineCache cache = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreatePipelineCache(ctx.device, &info, nullptr, &cache), VK_SUCCESS);
        uint64_t at_last_save = 0;
        std::string why;
        EXPECT_FALSE(save_pipeline_cache_file(ctx.device, cache, f.parent(), 1, at_last_save, &why));
        EXPECT_EQ(why, "cannot write " + f.reason("pipeline_cache.bin", false));
        EXPECT_EQ(at_last_save, 0u);
        vkDestroyPipelineCache(ctx.device, cache, nullptr);
    }
    EXPECT_TRUE(f.untouched()) << f.listing();
}
INSTANTIATE_TEST_SUITE_P(Faults, PipelineFileFaults, testing::ValuesIn(kWriteFaults), write_fault_name);
