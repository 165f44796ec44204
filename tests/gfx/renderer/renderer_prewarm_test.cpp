// The renderer's prewarm over pipelines.bin: a recorded key whose shaders are in the shader
// cache is built before the game starts (once, however often it was recorded), records
// naming missing shaders are warned about, and the prewarm alone writes no pipeline cache;
// a pipeline cache that cannot be written is reported.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "gfx/gx2/gx2.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/renderer/pipelines/pipeline_key.h"
#include "latte/cache/shader_cache.h"
#include "latte/compile/glsl_compile.h"
#include "tests/gfx/renderer/renderer_fixture.h"

using namespace tnrx::gfx;
using tnrx::test::RendererWorld;

namespace {

std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PrewarmWorld : public RendererWorld {
protected:
    void put_shader(uint64_t key, uint32_t stage, const char* glsl) {
        std::string error;
        const std::vector<uint32_t> words =
            tnrx::latte::compile_glsl_to_spirv(glsl, int(stage), "test", false, &error);
        ASSERT_FALSE(words.empty()) << error;
        const std::string name = tnrx::latte::shader_cache_name(key, stage);
        std::ofstream(folder / "shaders" / (name + ".spv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
        std::ofstream(folder / "shaders" / (name + ".meta")) << "";
    }
    static std::string key_bytes(uint64_t vertex, uint64_t pixel) {
        PipelineKey k;
        k.vertex_shader = vertex;
        k.pixel_shader = pixel;
        k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        k.color_count = 1;
        k.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
        k.write_mask[0] = 0xF;
        k.depth_compare = 7;
        std::string bytes;
        serialize_pipeline_key(bytes, k);
        return bytes;
    }
};

}  // namespace

TEST_F(PrewarmWorld, ARecordedPipelineIsBuiltFromEarlierRunsOnceAndMissingShadersAreWarnedAbout) {
    put_shader(0x51, 0, "#version 450\nvoid main() { gl_Position = vec4(0, 0, 0, 1); }\n");
    put_shader(0x52, 1, "#version 450\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(1); }\n");
    const std::string good = key_bytes(0x51, 0x52), missing = key_bytes(0x51, 0x77);
    {
        std::ofstream f(folder / "pipelines.bin", std::ios::binary);
        f << "TNRXPIPE" << u32(2);
        for (const std::string* r : {&good, &missing, &good}) f << u32(uint32_t(r->size())) << *r;
    }
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    bool unlocked = false;  // the end of a run reads what the prewarm fills under the GX2 lock
    gx2().renderer = std::move(owner);
    testing::internal::CaptureStderr();
    gx2_prewarm_pipelines([&](uint64_t done, uint64_t total) {
        seen.emplace_back(done, total);
        unlocked = unlocked || !gx2_lock_held();
    });
    const std::string err = testing::internal::GetCapturedStderr();
    owner = std::move(gx2().renderer);

    EXPECT_NE(capture.text().find("pipelines: 1 built from earlier runs in "), std::string::npos)
        << capture.text();
    EXPECT_NE(err.find("renderer: 1 recorded pipelines refer to shaders that are not in the cache\n"),
              std::string::npos)
        << err;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(uint64_t(1), uint64_t(1)));
    EXPECT_FALSE(unlocked);
    ASSERT_EQ(vk->pipeline_map().count(good), 1u);
    EXPECT_NE(vk->pipeline_map().at(good), VK_NULL_HANDLE);
    EXPECT_EQ(vk->pipeline_map().count(missing), 0u);
    // Nothing was created after the prewarm, but the pipeline cache is missing (as a kill
    // after pipelines.bin leaves it): it is written once; then not again until a pipeline
    // is created.
    vk->save_pipeline_cache();
    EXPECT_TRUE(std::filesystem::exists(folder / "pipeline_cache.bin"));
    std::ofstream(folder / "pipeline_cache.bin", std::ios::binary) << "as it was";
    vk->save_pipeline_cache();
    EXPECT_EQ(read_text(folder / "pipeline_cache.bin"), "as it was");
    // A pipeline the map creates later is a reason to save it.
    vk->mutable_pipeline_map()[key_bytes(0x51, 0x53)] = VK_NULL_HANDLE;
    vk->save_pipeline_cache();
    EXPECT_NE(read_text(folder / "pipeline_cache.bin"), "as it was");
}

// Out of descriptors (or any other refusal), the save says which file and why, once per
// reason however often it is tried; the old file stays and a later save succeeds.
TEST_F(PrewarmWorld, APipelineCacheThatCannotBeWrittenIsReportedOnce) {
    vk->mutable_pipeline_map()[key_bytes(0x51, 0x52)] = VK_NULL_HANDLE;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = ::dup(0);  // the descriptor the next open takes
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit low = old;
    low.rlim_cur = rlim_t(lowest);
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    vk->save_pipeline_cache();
    vk->save_pipeline_cache();
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "renderer: cannot write " + (folder / "pipeline_cache.bin").string() + ": Too many open files\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "pipeline_cache.bin"));
    testing::internal::CaptureStderr();
    vk->save_pipeline_cache();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::exists(folder / "pipeline_cache.bin"));
}

TEST_F(PrewarmWorld, NoRecordFileBuildsNothingAndReportsNoProgress) {
    bool called = false;
    EXPECT_EQ(vk->prewarm_pipelines([&](uint64_t, uint64_t) { called = true; }), 0u);
    EXPECT_FALSE(called);
}
