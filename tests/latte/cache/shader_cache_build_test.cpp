// Whole builds of many generated shaders: the same bytes at any number of workers, and a
// build killed part way redone in full by the next one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "latte/cache/shader_cache.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/latte/cache/shader_cache_fixtures.h"
#include "platform/rewrite_temporary.h"

namespace tnrx::latte {
namespace {

namespace stdfs = std::filesystem;

const std::string kLine = shader_cache_version_line("ffeeddccbbaa99887766554433221100ffeeddcc");

std::map<std::string, std::string> files_of(const stdfs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : stdfs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

TEST(ShaderCacheBuild, TwoThousandShadersSameBytesAtOneAndAllWorkers) {
    const test::MemoryContent content = test::many_shaders(2000);
    TempFolder one, all;
    const ShaderCacheBuild a =
        build_shader_cache_with_threads(content.reader(), one.path(), kLine, nullptr, false, false, 1);
    ShaderCacheProgress progress;
    const ShaderCacheBuild b =
        build_shader_cache(content.reader(), all.path(), kLine, &progress, false, false);
    EXPECT_EQ(a.found, 2000);
    EXPECT_EQ(a.written, 2000);
    EXPECT_EQ(b.written, 2000);
    EXPECT_EQ(progress.done.load(), 2000) << "counted once each shader's files are written";
    EXPECT_TRUE(a.errors.empty());
    const auto fa = files_of(one.path());
    EXPECT_EQ(fa.size(), 2u * 2000 + 2);  // .spv and .meta each, varyings.txt, version.txt
    EXPECT_TRUE(fa == files_of(all.path()));
    // Built again over its own files, each replaced in place.
    EXPECT_EQ(build_shader_cache(content.reader(), all.path(), kLine, nullptr, false, false).written, 2000);
    EXPECT_TRUE(fa == files_of(all.path()));
}

// Files waiting to be named hold descriptors: under a low limit the build must still write
// every shader, as one writer at a time did, instead of running out of them; also when it
// replaces files of an earlier build, whose naming takes longer and fills the queue.
TEST(ShaderCacheBuild, ALowDescriptorLimitStillWritesEveryShader) {
    const test::MemoryContent content = test::many_shaders(2000);
    TempFolder one;
    build_shader_cache_with_threads(content.reader(), one.path(), kLine, nullptr, false, false, 1);
    const auto expected = files_of(one.path());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{old};
    const struct {
        rlim_t limit;
        unsigned workers;
    } cases[] = {{64, 16}, {64, 64}, {16, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(c.workers) + " workers");
        TempFolder low;
        for (const char* round : {"new folder", "over its own files"}) {
            SCOPED_TRACE(round);
            rlimit tight = old;
            tight.rlim_cur = c.limit;
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
            const ShaderCacheBuild b = build_shader_cache_with_threads(content.reader(), low.path(), kLine,
                                                                       nullptr, false, false, c.workers);
            setrlimit(RLIMIT_NOFILE, &old);
            EXPECT_EQ(b.written, 2000);
            EXPECT_TRUE(b.errors.empty()) << b.errors.front();
            EXPECT_TRUE(shader_cache_is_current(low.path(), kLine));
            EXPECT_TRUE(expected == files_of(low.path()));
        }
    }
}

TEST(ShaderCacheBuild, KilledBuildIsNotCurrentAndIsRedoneInFull) {
    const test::MemoryContent content = test::many_shaders(2000);
    TempFolder dir;
    const stdfs::path cache = dir.path() / "shaders";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        build_shader_cache(content.reader(), cache, kLine, nullptr, false, false);
        _exit(0);
    }
    // Kill it once some shaders are in place, well before all 2000 can be.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool some = false;
    while (!some && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        int n = 0;
        for (auto it = stdfs::directory_iterator(cache, ec); !ec && it != stdfs::directory_iterator();
             it.increment(ec))
            n += it->path().extension() == ".spv";
        some = n >= 10;
        if (!some) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(some);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the build ended before it was killed";
    EXPECT_FALSE(shader_cache_is_current(cache, kLine));

    ShaderCacheProgress progress;
    const ShaderCacheBuild again =
        build_shader_cache(content.reader(), cache, kLine, &progress, false, false);
    EXPECT_EQ(again.written, 2000);
    EXPECT_EQ(progress.done.load(), 2000);
    EXPECT_TRUE(shader_cache_is_current(cache, kLine));
    // Every file is whole: the same bytes as a clean build's.
    TempFolder clean;
    build_shader_cache(content.reader(), clean.path(), kLine, nullptr, false, false);
    auto killed = files_of(cache);
    for (auto it = killed.begin(); it != killed.end();)
        it = tnrx::platform::is_rewrite_temporary(it->first) ? killed.erase(it)
                                                             : std::next(it);  // the killed writes' leftovers
    EXPECT_TRUE(killed == files_of(clean.path()));
}

}  // namespace
}  // namespace tnrx::latte
