// Translated shaders found by the key of the guest's shader object and loaded from the
// shader cache with their descriptor set layout; damaged cache files are skipped.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "latte/cache/shader_cache.h"
#include "latte/compile/glsl_compile.h"
#include "latte/gfd/gfd_shader.h"
#include "gfx/renderer/shaders/shader_file_read.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/gfx/renderer/renderer_fixture.h"

using namespace tnrx::gfx;
using tnrx::test::RendererWorld;

namespace {

const char* kVertex = R"(#version 450
layout(set = 0, binding = 1) uniform U1 { vec4 v[4]; } u1;
layout(set = 0, binding = 32) uniform sampler2D s0;
layout(location = 3) in uvec4 a3;
void main() { gl_Position = u1.v[0] + textureLod(s0, vec2(a3.xy), 0.0); }
)";

// A shader of one stage using uniform blocks 0..n-1 of its set.
std::string many_blocks(uint32_t set, int n, bool fragment) {
    std::string s = "#version 450\n";
    for (int i = 0; i < n; ++i)
        s += "layout(set = " + std::to_string(set) + ", binding = " + std::to_string(i) + ") uniform B" +
             std::to_string(i) + " { vec4 v; } b" + std::to_string(i) + ";\n";
    s += fragment ? "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(0)"
                  : "void main() { gl_Position = vec4(0)";
    for (int i = 0; i < n; ++i) s += " + b" + std::to_string(i) + ".v";
    return s + "; }\n";
}

std::vector<uint8_t> spirv_bytes(const std::string& glsl, int stage) {
    std::string error;
    const std::vector<uint32_t> words =
        tnrx::latte::compile_glsl_to_spirv(glsl, stage, "test", false, &error);
    EXPECT_FALSE(words.empty()) << error;
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace

class ShaderCacheWorld : public RendererWorld {
protected:
    void put(uint64_t key, uint32_t stage, const std::vector<uint8_t>& spv, const std::string& meta) {
        const std::string name = tnrx::latte::shader_cache_name(key, stage);
        std::ofstream(folder / "shaders" / (name + ".spv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(spv.data()), std::streamsize(spv.size()));
        std::ofstream(folder / "shaders" / (name + ".meta")) << meta;
    }
    // A vertex shader object at `object`: 208 register bytes, then program size and address.
    uint64_t place_vertex_object(uint32_t object, uint32_t program, uint32_t size) {
        for (uint32_t i = 0; i < 208; ++i) guest[object + i] = uint8_t(i * 3 + 1);
        const uint32_t words[2] = {size, program};
        for (int w = 0; w < 2; ++w)
            for (int b = 0; b < 4; ++b) guest[object + 208 + w * 4 + b] = uint8_t(words[w] >> (24 - 8 * b));
        for (uint32_t i = 0; i < size; ++i) guest[program + i] = uint8_t(0xA0 + i);
        uint64_t key =
            tnrx::latte::shader_key_update(tnrx::latte::kShaderKeyBasis, guest.data() + object, 208);
        return tnrx::latte::shader_key_update(key, guest.data() + program, size);
    }
};

TEST_F(ShaderCacheWorld, ACachedShaderLoadsWithItsSetLayout) {
    put(0x1234, 0, spirv_bytes(kVertex, 0), "ubo 1 4\nsampler 0 1\ninput 3\n");
    LoadedShader* s = vk->load_cached_shader(0, 0x1234);
    ASSERT_TRUE(s->loaded);
    EXPECT_NE(s->module, VK_NULL_HANDLE);
    EXPECT_NE(s->set_layout, VK_NULL_HANDLE);
    EXPECT_EQ(s->uniform_blocks, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}}));
    EXPECT_EQ(s->samplers, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
    EXPECT_EQ(s->inputs, std::vector<uint32_t>{3});
    EXPECT_EQ(vk->load_cached_shader(0, 0x1234), s);
    // The layout is usable: a set of it allocated and written with a capped uniform range.
    const VkDescriptorSet set = vk->alloc_descriptor_set(s->set_layout);
    ASSERT_NE(set, VK_NULL_HANDLE);
    const BufferSpan span = vk->stream_alloc(64, vk->uniform_alignment());
    VkDescriptorBufferInfo info{span.buffer, span.offset, 64};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = 1;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = &info;
    vkUpdateDescriptorSets(vk->vulkan_device(), 1, &write, 0, nullptr);
    // A shader with nothing to bind shares the empty layout.
    put(0x99, 1,
        spirv_bytes("#version 450\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(1); }\n", 1), "");
    EXPECT_EQ(vk->load_cached_shader(1, 0x99)->set_layout, vk->shader_library().empty_set_layout());
}

// A file of the cache that is there but cannot be opened or read is reported with the
// reason, not as a missing or damaged shader; with one descriptor to spare a shader loads.
TEST_F(ShaderCacheWorld, FilesThatCannotBeOpenedOrReadSayWhy) {
    const std::vector<uint8_t> good = spirv_bytes(kVertex, 0);
    for (uint64_t key : {0x20, 0x21, 0x22}) put(key, 0, good, "ubo 1 4\nsampler 0 1\ninput 3\n");
    const std::filesystem::path meta =
        folder / "shaders" / (tnrx::latte::shader_cache_name(0x22, 0) + ".meta");
    std::filesystem::remove(meta);
    std::filesystem::create_directory(meta);
    testing::internal::CaptureStderr();
    const int lowest = ::dup(0);  // the descriptor the next open takes
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool loaded_with_none = vk->load_cached_shader(0, 0x20)->loaded;
    low.rlim_cur = rlim_t(lowest) + 1;
    setrlimit(RLIMIT_NOFILE, &low);
    const bool loaded_with_one = vk->load_cached_shader(0, 0x21)->loaded;
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(loaded_with_none);
    EXPECT_TRUE(loaded_with_one);
    EXPECT_FALSE(vk->load_cached_shader(0, 0x22)->loaded);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "renderer: cannot open 0000000000000020.vert.spv: Too many open files\n"
              "renderer: cannot read 0000000000000022.vert.meta: Is a directory\n");
}

// Each kind of path in a cache file's place: missing is an incomplete cache; anything
// else is a failure that names the file and the reason, met at once (no FIFO waited on).
TEST(ShaderCacheFileRead, EveryKindOfPathIsReadOrToldWithItsReason) {
    TempFolder tmp;
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_EQ(read_cache_file(tmp / "none.spv", out, &why), CacheFileRead::kMissing);
    { std::ofstream(tmp / "good.spv", std::ios::binary) << "abc"; }
    ASSERT_EQ(read_cache_file(tmp / "good.spv", out, &why), CacheFileRead::kRead);
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 'c'}));
    int n = 0;
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string name = "kind" + std::to_string(n++) + ".spv";
        ASSERT_TRUE(tnrx::fixture::make_unreadable(tmp / name, kind, kMaxCacheFileBytes + 1));
        tnrx::fixture::FifoOpenGuard guard(tmp / name, kind);
        EXPECT_EQ(read_cache_file(tmp / name, out, &why), CacheFileRead::kFailed);
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
        EXPECT_TRUE(out.empty());
        const bool open_failed = kind.error == ENOENT || kind.error == ELOOP;
        EXPECT_EQ(why, (open_failed ? "cannot open " : "cannot read ") + name + ": " +
                           tnrx::fixture::unreadable_reason(kind, "64 MiB"));
    }
}

TEST_F(ShaderCacheWorld, EachStageCountsOnlyItsOwnUniformBlocks) {
    // Fifteen blocks in the vertex set and fifteen in the pixel set fit a pipeline layout
    // of a device with fifteen per stage only when each binding names its own stage.
    put(1, 0, spirv_bytes(many_blocks(0, 15, false), 0), [] {
        std::string m;
        for (int i = 0; i < 15; ++i) m += "ubo " + std::to_string(i) + " 1\n";
        return m;
    }());
    put(2, 1, spirv_bytes(many_blocks(1, 15, true), 1), [] {
        std::string m;
        for (int i = 0; i < 15; ++i) m += "ubo " + std::to_string(i) + " 1\n";
        return m;
    }());
    LoadedShader* vs = vk->load_cached_shader(0, 1);
    LoadedShader* ps = vk->load_cached_shader(1, 2);
    ASSERT_TRUE(vs->loaded && ps->loaded);
    EXPECT_NE(vs->set_layout, ps->set_layout);  // same signature, different stages
    const VkDescriptorSetLayout sets[2] = {vs->set_layout, ps->set_layout};
    VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 2;
    pli.pSetLayouts = sets;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreatePipelineLayout(vk->vulkan_device(), &pli, nullptr, &layout), VK_SUCCESS);
    vkDestroyPipelineLayout(vk->vulkan_device(), layout, nullptr);
}

TEST_F(ShaderCacheWorld, GuestShaderObjectsFindTheirKeyOnce) {
    const uint64_t key = place_vertex_object(0x1000, 0x2000, 64);
    put(key, 0, spirv_bytes(kVertex, 0), "ubo 1 4\nsampler 0 1\ninput 3\n");
    EXPECT_EQ(vk->lookup_shader(0, 0), nullptr);
    LoadedShader* first = vk->lookup_shader(0, 0x1000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, key);
    // The same registers and program at another object address: another entry, one shader.
    std::memcpy(guest.data() + 0x3000, guest.data() + 0x1000, 216);
    EXPECT_EQ(vk->lookup_shader(0, 0x3000), first);
    EXPECT_EQ(vk->shader_library().object_count(), 2u);
    EXPECT_EQ(vk->shader_library().loaded_count(), 1u);
    // A program size of 0 hashes the register block alone.
    const uint64_t bare = place_vertex_object(0x4000, 0x2000, 0);
    EXPECT_EQ(bare, tnrx::latte::shader_key_update(tnrx::latte::kShaderKeyBasis, guest.data() + 0x4000, 208));
    put(bare, 0, spirv_bytes(kVertex, 0), "ubo 1 4\nsampler 0 1\ninput 3\n");
    ASSERT_NE(vk->lookup_shader(0, 0x4000), nullptr);
    EXPECT_EQ(vk->lookup_shader(0, 0x4000)->key, bare);
    // An object or program reaching past 4 GB loads nothing and reads nothing.
    EXPECT_EQ(vk->lookup_shader(0, 0xFFFFFF40u), nullptr);
}

TEST_F(ShaderCacheWorld, MissingAndDamagedFilesAreSkippedWithOneWarningEach) {
    const std::vector<uint8_t> good = spirv_bytes(kVertex, 0);
    put(0x10, 0, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
        "ubo 1 4\nsampler 0 1\n");
    put(0x11, 0, std::vector<uint8_t>{'u', 'b', 'o', ' ', '1', ' ', '4', '\n'}, "ubo 1 4\n");
    put(0x12, 0, good, "ubo 1 4\ninput 3\n");  // the module samples slot 0, which the description lacks
    put(0x13, 0, good, "ubo 1 4\nsampler 0 1\nsampler 0 1\ninput 3\n");
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        for (uint64_t key : {0x10, 0x11, 0x12, 0x13})
            EXPECT_FALSE(vk->load_cached_shader(0, key)->loaded) << key;
        EXPECT_FALSE(vk->load_cached_shader(0, 0x77)->loaded);
        EXPECT_FALSE(vk->load_cached_shader(1, 0x10)->loaded);  // the same key as a pixel shader
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "renderer: bad SPIR-V 0000000000000010.vert (the shader cache is rebuilt at the next start)\n"
              "renderer: bad SPIR-V 0000000000000011.vert (the shader cache is rebuilt at the next start)\n"
              "renderer: bad shader description 0000000000000012.vert.meta (the shader cache is rebuilt at "
              "the next start)\n"
              "renderer: bad shader description 0000000000000013.vert.meta (the shader cache is rebuilt at "
              "the next start)\n"
              "renderer: no translated shader 0000000000000077.vert (the shader cache is incomplete)\n"
              "renderer: no translated shader 0000000000000010.frag (the shader cache is incomplete)\n");
}

// What a power loss leaves of files named before their bytes reached the disk (empty, cut
// short, zeros) is found on loading: the shader is skipped as a missing one, with one line
// naming it, and its files and the version line go, so that the next start builds the cache
// again instead of drawing with it in every later run. Whole entries load and stay.
TEST_F(ShaderCacheWorld, AnEntryThatDoesNotReadBackWholeIsDroppedWithTheVersionLine) {
    const std::vector<uint8_t> good = spirv_bytes(kVertex, 0);
    const std::string meta = "ubo 1 4\nsampler 0 1\ninput 3\n";
    // Two functions: main first, the helper after it, so a cut between them still ends in a
    // function's end.
    const std::vector<uint8_t> two = spirv_bytes(R"(#version 450
layout(location = 3) in uvec4 a3;
vec4 helper(uvec4 a) { return vec4(a); }
void main() { gl_Position = helper(a3); }
)",
                                                 0);
    size_t first_end = 5 * 4;
    for (uint32_t word = 0; first_end < two.size(); first_end += 4 * (word >> 16)) {
        std::memcpy(&word, two.data() + first_end, 4);
        if ((word & 0xFFFF) == 56) {
            first_end += 4;
            break;
        }
    }
    ASSERT_LT(first_end, two.size());
    const struct {
        const char* what;
        std::vector<uint8_t> spv;
        std::string meta;
        const char* line;  // the file named in the warning
    } cases[] = {
        {"empty description", good, "", ".meta"},
        {"description cut inside its last line", good, "ubo 1 4\nsampler 0 1\ninp", ".meta"},
        {"description cut at a line end", good, "ubo 1 4\nsampler 0 1\n", ".meta"},
        {"last number without its line end", good, "ubo 1 4\nsampler 0 1\ninput 3", ".meta"},
        {"description of zeros", good, std::string(meta.size(), '\0'), ".meta"},
        {"number that is not one", good, "ubo 1 4\nsampler 0 -1\ninput 3\n", ".meta"},
        {"empty module", {}, meta, ".spv"},
        {"module of zeros", std::vector<uint8_t>(good.size(), 0), meta, ".spv"},
        {"module cut after its first function", std::vector<uint8_t>(two.begin(), two.begin() + first_end),
         "input 3\n", ".spv"},
    };
    uint64_t key = 0x100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = tnrx::latte::shader_cache_name(++key, 0);
        put(key, 0, c.spv, c.meta);
        put(0x200, 0, good, meta);
        std::ofstream(folder / "shaders" / "version.txt") << "translator 2 game x\n";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(vk->load_cached_shader(0, key)->loaded);
        EXPECT_FALSE(vk->load_cached_shader(0, key)->loaded);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string told =
            std::string(c.line) == ".spv" ? "bad SPIR-V " + name : "bad shader description " + name + ".meta";
        EXPECT_EQ(err, "renderer: " + told + " (the shader cache is rebuilt at the next start)\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "shaders" / (name + ".spv")));
        EXPECT_FALSE(std::filesystem::exists(folder / "shaders" / (name + ".meta")));
        EXPECT_FALSE(std::filesystem::exists(folder / "shaders" / "version.txt"));
        EXPECT_TRUE(std::filesystem::exists(folder / "shaders" / "0000000000000200.vert.spv"));
    }
    // The whole ones load and leave the version line alone; so does a shader that binds and
    // fetches nothing with its empty description, and the two-function module whole.
    std::ofstream(folder / "shaders" / "version.txt") << "translator 2 game x\n";
    put(0x300, 0, spirv_bytes("#version 450\nvoid main() { gl_Position = vec4(0, 0, 0, 1); }\n", 0), "");
    put(0x301, 0, two, "input 3\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vk->load_cached_shader(0, 0x200)->loaded);
    EXPECT_TRUE(vk->load_cached_shader(0, 0x300)->loaded);
    EXPECT_TRUE(vk->load_cached_shader(0, 0x301)->loaded);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::exists(folder / "shaders" / "version.txt"));
}

// A description that was never written (the disk filled up while the cache was prepared) is
// told as missing, not as damaged; the entry goes as a damaged one does. A shader that
// needs no description loads without one.
TEST_F(ShaderCacheWorld, AMissingDescriptionIsToldAsMissing) {
    const std::string name = tnrx::latte::shader_cache_name(0x400, 0);
    put(0x400, 0, spirv_bytes(kVertex, 0), "");
    std::filesystem::remove(folder / "shaders" / (name + ".meta"));
    const std::string bare = tnrx::latte::shader_cache_name(0x401, 0);
    put(0x401, 0, spirv_bytes("#version 450\nvoid main() { gl_Position = vec4(0, 0, 0, 1); }\n", 0), "");
    std::filesystem::remove(folder / "shaders" / (bare + ".meta"));
    std::ofstream(folder / "shaders" / "version.txt") << "translator 2 game x\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vk->load_cached_shader(0, 0x400)->loaded);
    EXPECT_TRUE(vk->load_cached_shader(0, 0x401)->loaded);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "renderer: no shader description " + name +
                  ".meta (the shader cache is rebuilt at the next start)\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "shaders" / (name + ".spv")));
    EXPECT_FALSE(std::filesystem::exists(folder / "shaders" / "version.txt"));
}
