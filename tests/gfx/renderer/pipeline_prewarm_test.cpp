// The prewarm over a fake pipeline builder: each record built once on the worker
// threads, progress while they run, missing records warned about once. Also built with
// ThreadSanitizer.
#include <gtest/gtest.h>

#include "gfx/renderer/pipeline_files/pipeline_prewarm.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/renderer/fake_prewarm.h"

using namespace tnrx::gfx;
using namespace fake_prewarm;
namespace fs = std::filesystem;

TEST(PipelinePrewarm, BuildsEachRecordOnceOnWorkersAndReportsProgress) {
    TempFolder tmp;
    std::string file = kHeader;
    for (int i = 0; i < 3; ++i) file += record("same key");
    for (int i = 0; i < 12; ++i) file += record("key " + std::to_string(i));
    file += record("fails to build") + record("missing pixel shader") + record("missing one");
    tmp.write("pipelines.bin", file);
    FakeRenderer r;
    r.map["key 0"] = reinterpret_cast<VkPipeline>(uintptr_t(1));           // the draw made it already
    EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks(), 4), 12u);  // same key + 11, not the failure
    EXPECT_EQ(r.builds.load(), 13);
    EXPECT_EQ(r.map["same key"], reinterpret_cast<VkPipeline>(uintptr_t(0x1000 + 8)));
    EXPECT_EQ(r.map.count("fails to build"), 1u);
    EXPECT_EQ(r.map["fails to build"], VK_NULL_HANDLE);
    EXPECT_EQ(r.map.count("missing one"), 0u);
    EXPECT_EQ(r.builder_threads.size() <= 3, true);
    EXPECT_EQ(r.builder_threads.count(std::this_thread::get_id()), 0u);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), (std::pair<uint64_t, uint64_t>(13, 13)));
    for (const auto& [done, total] : r.progress) EXPECT_LE(done, total);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "2 recorded pipelines refer to shaders that are not in the cache");
    EXPECT_TRUE(fs::exists(tmp / "pipelines.bin"));
}

TEST(PipelinePrewarm, WorkerCountsAndTheEmptyCases) {
    EXPECT_EQ(prewarm_worker_count(0), 1u);
    EXPECT_EQ(prewarm_worker_count(1), 1u);
    EXPECT_EQ(prewarm_worker_count(2), 1u);
    EXPECT_EQ(prewarm_worker_count(16), 15u);
    TempFolder tmp;
    FakeRenderer r;
    EXPECT_EQ(prewarm_recorded_pipelines({}, r.hooks()), 0u);
    EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks()), 0u);  // no file
    EXPECT_TRUE(r.progress.empty());
    // One hardware thread: one worker does every job.
    tmp.write("pipelines.bin", kHeader + record("a") + record("b"));
    EXPECT_EQ(prewarm_recorded_pipelines(tmp.path(), r.hooks(), 1), 2u);
    EXPECT_EQ(r.builder_threads.size(), 1u);
    EXPECT_TRUE(r.warnings.empty());
}
