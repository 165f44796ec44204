// The shader-cache builder over content held in memory: what it finds, what it writes,
// its version line and its error lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "latte/cache/shader_cache.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/fixtures/write_faults.h"
#include "tests/latte/cache/shader_cache_fixtures.h"
#include "platform/rewrite_temporary.h"
#include "tests/fixtures/thread_cpu_clock.h"

namespace tnrx::latte {
namespace {

namespace stdfs = std::filesystem;
using test::MemoryContent;

std::string read_text(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string name_of(const GfdShader& s) { return shader_cache_name(shader_key_hash(s), s.stage); }

const std::string kLine = shader_cache_version_line("0123456789abcdef0123456789abcdef01234567");

TEST(ShaderCache, VersionLineAndCurrentCheck) {
    EXPECT_EQ(kLine, "translator 2 game 0123456789abcdef0123456789abcdef01234567\n");
    TempFolder dir;
    EXPECT_FALSE(shader_cache_is_current(dir.path(), kLine));  // no version.txt
    const std::string cases[][2] = {
        {kLine, "1"}, {kLine.substr(0, kLine.size() - 1), "0"}, {kLine + "x", "0"}, {"", "0"}};
    for (const auto& c : cases) {
        dir.write("version.txt", c[0]);
        EXPECT_EQ(shader_cache_is_current(dir.path(), kLine), c[1] == "1") << c[0];
    }
    // What is no regular file is not current, at once: the cache is made again.
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        TempFolder other;
        ASSERT_TRUE(tnrx::fixture::make_unreadable(other / "version.txt", kind, 1u << 20));
        tnrx::fixture::FifoOpenGuard guard(other / "version.txt", kind);
        EXPECT_FALSE(shader_cache_is_current(other.path(), kLine));
        EXPECT_FALSE(guard.waited()) << "the check waited for a writer";
    }
}

TEST(ShaderCache, BuildsEveryShaderOnceWithItsFirstSource) {
    const std::vector<GfdShader> vs = test::shaders_from(test::small_vertex(1));
    const std::vector<GfdShader> ps = test::shaders_from(test::small_pixel());
    const std::vector<GfdShader> later = test::shaders_from(test::small_vertex(2));
    MemoryContent content;
    content.files["nativeCafe/es/a.gfd"] = test::gfd_of({vs[0], ps[0]});
    // The package holds the vertex shader again, a broken GFD, then a new shader.
    std::vector<uint8_t> package = test::gfd_of(vs);
    const std::size_t broken_at = package.size();
    // A GFD whose first block claims more data than the package holds.
    GfdWriter broken_writer;
    broken_writer.add_block(6, {});
    std::vector<uint8_t> broken = broken_writer.finish(false);
    broken[32 + 20] = 0x7f;
    broken[32 + 21] = broken[32 + 22] = broken[32 + 23] = 0xff;
    test::append(package, broken);
    test::append(package, test::gfd_of(later));
    content.files["nativeCafe/shaderPack.spkg"] = package;
    content.files["nativeCafe/system/ltshader/x.gfd"] = test::gfd_of(ps);

    const ShaderMap map = [&] {
        std::vector<std::string> errors;
        ShaderMap m = collect_game_shaders(content.reader(), errors);
        EXPECT_EQ(errors.size(), 1u);
        if (!errors.empty()) {
            char prefix[64];
            std::snprintf(prefix, sizeof prefix, "shaderPack.spkg+0x%zx: ", broken_at);
            EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
        }
        return m;
    }();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(shader_key_hash(vs[0])).source, "es/a.gfd");
    EXPECT_EQ(map.at(shader_key_hash(ps[0])).source, "es/a.gfd");
    EXPECT_EQ(map.at(shader_key_hash(later[0])).source, "shaderPack.spkg");

    TempFolder dir;
    const stdfs::path cache = dir.path() / "cache" / "shaders";  // missing parents are made
    ShaderCacheProgress progress;
    const ShaderCacheBuild build = build_shader_cache(content.reader(), cache, kLine, &progress, true, false);
    EXPECT_EQ(build.found, 3);
    EXPECT_EQ(build.translated, 3);
    EXPECT_EQ(build.written, 3);
    EXPECT_EQ(build.errors.size(), 1u);  // the scanning line only
    EXPECT_EQ(progress.total.load(), 3);
    EXPECT_EQ(progress.done.load(), 3);
    EXPECT_TRUE(shader_cache_is_current(cache, kLine));
    EXPECT_EQ(read_text(cache / "version.txt"), kLine);
    for (const GfdShader* s : {&vs[0], &ps[0], &later[0]}) {
        const stdfs::path spv = cache / (name_of(*s) + ".spv");
        ASSERT_TRUE(stdfs::exists(spv)) << spv;
        EXPECT_TRUE(stdfs::exists(cache / (name_of(*s) + ".meta")));
        EXPECT_TRUE(stdfs::exists(cache / name_of(*s)));  // the GLSL dump
        const std::string command = "spirv-val --target-env vulkan1.2 '" + spv.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    EXPECT_TRUE(read_text(cache / (name_of(ps[0]) + ".meta")).empty());
    for (const auto& e : stdfs::directory_iterator(cache))
        EXPECT_FALSE(tnrx::platform::is_rewrite_temporary(e.path().filename().string())) << e.path();
}

// Files are scanned in parallel: which file a shader is credited to and the order of the
// scanning errors must still be those of one pass over the files in order.
TEST(ShaderCache, FirstSourceAndScanErrorsDoNotDependOnTheWorkers) {
    GfdShader bad = test::shaders_from(test::small_pixel())[0];
    bad.program.assign(8, 0);  // fails in the decoder; its line names the file it was credited to
    GfdWriter broken_writer;
    broken_writer.add_block(6, {});
    std::vector<uint8_t> broken = broken_writer.finish(false);
    broken[32 + 20] = 0x7f;  // a block longer than the file
    MemoryContent content;
    for (int f = 0; f < 12; ++f) {
        std::vector<uint8_t> file = test::gfd_of({test::shaders_from(test::small_vertex(f))[0], bad});
        test::append(file, broken);
        char name[40];
        std::snprintf(name, sizeof name, "nativeCafe/es/f%02d.gfd", 11 - f);  // listed in name order
        content.files[name] = file;
    }
    std::vector<uint8_t> package = test::gfd_of({bad});
    test::append(package, broken);
    content.files["nativeCafe/shaderPack.spkg"] = package;

    TempFolder one, many;
    const ShaderCacheBuild a =
        build_shader_cache_with_threads(content.reader(), one.path(), kLine, nullptr, false, false, 1);
    const ShaderCacheBuild b =
        build_shader_cache_with_threads(content.reader(), many.path(), kLine, nullptr, false, false, 8);
    EXPECT_EQ(a.found, 13);
    ASSERT_EQ(a.errors.size(), 14u);  // 13 broken files, then the failing shader once
    EXPECT_EQ(a.errors[0].rfind("es/f00.gfd+0x", 0), 0u) << a.errors[0];
    EXPECT_EQ(a.errors[12].rfind("shaderPack.spkg+0x", 0), 0u) << a.errors[12];
    EXPECT_NE(a.errors[13].find(" (es/f00.gfd): decode: "), std::string::npos) << a.errors[13];
    EXPECT_EQ(b.found, a.found);
    EXPECT_EQ(b.errors, a.errors);
}

TEST(ShaderCache, VaryingLocationsInSemanticOrder) {
    MemoryContent content;
    // 0 and 7 from vertex shaders (255 pads their output words), 5 only from a pixel shader.
    content.files["nativeCafe/es/v.gfd"] =
        test::gfd_of_text(test::small_vertex(1, 7) + test::small_vertex(2, 0));
    content.files["nativeCafe/es/p.gfd"] = test::gfd_of_text(test::small_pixel("5 255"));
    TempFolder dir;
    const ShaderCacheBuild build =
        build_shader_cache(content.reader(), dir.path(), kLine, nullptr, false, false);
    EXPECT_EQ(build.found, 3);
    EXPECT_EQ(read_text(dir.path() / "varyings.txt"), "# semantic location\n0 0\n5 1\n7 2\n");
}

TEST(ShaderCache, FailingShaderLeavesALineAndNoVersion) {
    GfdShader bad = test::shaders_from(test::small_pixel())[0];
    bad.program.assign(8, 0);  // one CF word pair without the end of the program
    const GfdShader good = test::shaders_from(test::small_vertex(3))[0];
    MemoryContent content;
    content.files["nativeCafe/es/bad.gfd"] = test::gfd_of({bad, good});
    TempFolder dir;
    dir.write("version.txt", kLine);  // an earlier complete build
    ShaderCacheProgress progress;
    const ShaderCacheBuild build =
        build_shader_cache_with_threads(content.reader(), dir.path(), kLine, &progress, false, false, 0);
    EXPECT_EQ(build.found, 2);
    EXPECT_EQ(build.translated, 1);
    EXPECT_EQ(build.written, 1);
    ASSERT_EQ(build.errors.size(), 1u);
    EXPECT_EQ(build.errors[0],
              name_of(bad) + " (es/bad.gfd): decode: CF list runs off the program end (no END_OF_PROGRAM)");
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_FALSE(stdfs::exists(dir.path() / "version.txt"));
    EXPECT_FALSE(shader_cache_is_current(dir.path(), kLine));
    EXPECT_TRUE(stdfs::exists(dir.path() / (name_of(good) + ".spv")));
}

TEST(ShaderCache, WriteFailureNamesTheFolderAndKeepsOldFiles) {
    const GfdShader vs = test::shaders_from(test::small_vertex(4))[0];
    MemoryContent content;
    content.files["nativeCafe/es/v.gfd"] = test::gfd_of({vs});
    TempFolder dir;
    // A folder where the .meta file should go: its rename fails, the .spv is in place.
    dir.make_dir(name_of(vs) + ".meta/held");
    const ShaderCacheBuild build =
        build_shader_cache(content.reader(), dir.path(), kLine, nullptr, false, false);
    EXPECT_EQ(build.written, 0);
    ASSERT_EQ(build.errors.size(), 1u);
    EXPECT_EQ(build.errors[0], name_of(vs) + " (es/v.gfd): cannot write to " + dir.path().string());
    EXPECT_TRUE(stdfs::exists(dir.path() / (name_of(vs) + ".spv")));
    EXPECT_TRUE(stdfs::is_directory(dir.path() / (name_of(vs) + ".meta")));
    EXPECT_FALSE(stdfs::exists(dir.path() / "version.txt"));
    for (const auto& e : stdfs::directory_iterator(dir.path()))
        EXPECT_FALSE(tnrx::platform::is_rewrite_temporary(e.path().filename().string())) << e.path();
}

// The cache folder full, read-only, not makeable or below a plain file: the build keeps the
// first failure (the folder that could not be made, or the first file: varyings.txt), its
// shaders are not written, no version line vouches for them and the folder keeps what it
// held.
class ShaderCacheFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(ShaderCacheFaults, TheFirstWriteFailureIsKeptWithItsReason) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, tmp.path(), {{"varyings.txt", "# an older build\n"}}))
        GTEST_SKIP() << "no mount namespace here";
    ShaderCacheProgress progress;
    const ShaderCacheBuild build = build_shader_cache_with_threads(test::many_shaders(3).reader(), f.parent(),
                                                                   kLine, &progress, false, false, 2);
    EXPECT_EQ(build.found, 3);
    EXPECT_EQ(build.written, 0);
    EXPECT_EQ(build.write_failure.text(), f.reason("varyings.txt", true));
    EXPECT_TRUE(progress.write_failed.load());
    EXPECT_TRUE(f.untouched()) << f.listing();
}
INSTANTIATE_TEST_SUITE_P(Faults, ShaderCacheFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

// A new file is linked in whole; an older one is replaced by the new bytes alone, also
// when a run that ended halfway left its temporary file behind.
TEST(ShaderCache, WriteFileGivesExactlyTheNewBytesAndNoTemporary) {
    const std::string older(5000, 'o');

    struct Case {
        const char* what;
        bool older_file;
        bool stale;
    };
    for (const Case& c : {Case{"new name", false, false}, Case{"older, longer file", true, false},
                          Case{"older file and a stale temporary", true, true}}) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        if (c.older_file) dir.write("a.spv", older);
        if (c.stale)
            dir.write(tnrx::platform::rewrite_temporary(dir.path() / "a.spv").filename().string(), older);
        const std::string bytes = "new bytes\n";
        ASSERT_TRUE(write_file(dir.path() / "a.spv", bytes.data(), bytes.size()));
        EXPECT_EQ(read_text(dir.path() / "a.spv"), bytes);
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"a.spv"});
    }
    TempFolder dir;
    EXPECT_FALSE(write_file(dir.path() / "missing" / "a.spv", "x", 1));
}

TEST(ShaderCache, NoShadersGivesNoVersion) {
    MemoryContent content;
    content.files["nativeCafe/es/readme.txt"] = {'h', 'i'};
    TempFolder dir;
    ShaderCacheProgress progress;
    const ShaderCacheBuild build =
        build_shader_cache(content.reader(), dir.path(), kLine, &progress, false, false);
    EXPECT_EQ(build.found, 0);
    EXPECT_TRUE(build.errors.empty());
    EXPECT_EQ(progress.total.load(), 0);
    EXPECT_FALSE(stdfs::exists(dir.path() / "version.txt"));
    EXPECT_EQ(read_text(dir.path() / "varyings.txt"), "# semantic location\n");
}

void put_be32(std::vector<uint8_t>& b, std::size_t at, uint32_t w) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(w >> (24 - 8 * k));
}

// Writes m file headers from `at`, 64 bytes apart, each followed by a block of a
// passed-over type: chained, its data is the next file header, so each walk runs through
// every later unit; otherwise its header size jumps straight to `tail`, so every walk
// reaches the same blocks there.
void put_file_headers(std::vector<uint8_t>& file, std::size_t at, std::size_t m, bool chained,
                      std::size_t tail) {
    static const uint8_t kMagic[8] = {'G', 'f', 'x', '2', 0, 0, 0, 0x20};
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t unit = at + 64 * k;
        const std::size_t block = unit + 32;
        std::memcpy(&file[unit], kMagic, 8);
        std::memcpy(&file[block], "BLK{", 4);
        put_be32(file, block + 4, chained ? 32 : static_cast<uint32_t>(tail - block));
        put_be32(file, block + 16, 2);
        put_be32(file, block + 20, chained ? 32 : 0);
    }
}

// Every file header found starts a parse of the rest of the file: with headers whose
// walks run into each other a scan that parsed each one in full took seconds per MiB,
// walking the same blocks again or copying and hashing the same large program again.
TEST(ShaderCache, OverlappingFileHeadersAreScannedInLinearTime) {
    const GfdShader vs = test::shaders_from(test::small_vertex(1))[0];
    GfdShader large = test::shaders_from(test::small_pixel())[0];
    large.program.resize(std::size_t{1} << 19, 0);  // the tail every walk reaches
    const std::vector<uint8_t> tail_gfd = test::gfd_of({large});
    const std::size_t m = (std::size_t{2} << 20) / 64;
    for (bool chained : {true, false}) {
        SCOPED_TRACE(chained ? "chained" : "shared tail");
        std::vector<uint8_t> file = test::gfd_of({vs});
        const std::size_t at = file.size();
        file.resize(at + m * 64 + 64, 0);
        if (!chained) file.insert(file.end(), tail_gfd.begin() + 32, tail_gfd.end());  // its blocks only
        put_file_headers(file, at, m, chained, at + m * 64 + 64);
        ShaderMap map;
        std::vector<std::string> errors;
        const auto start = ::test::ThreadCpuClock::now();
        scan_gfd_blobs(file, "crafted.bin", map, errors);
        const double seconds = std::chrono::duration<double>(::test::ThreadCpuClock::now() - start).count();
        EXPECT_LT(seconds, 0.5 * ::test::kCpuTimeScale);
        EXPECT_EQ(errors.size(), 1u);
        for (const std::string& e : errors) {
            EXPECT_EQ(e.rfind("crafted.bin+0x", 0), 0u) << e;
            EXPECT_NE(e.find(kGfdWorkSpent), std::string::npos) << e;
        }
        EXPECT_TRUE(map.count(shader_key_hash(vs)));  // what the scan found before stopping is kept
        EXPECT_EQ(map.size(), chained ? 1u : 2u);
    }
}

// Packed files of many GFDs, some holding others inside a block, stay within the allowance.
TEST(ShaderCache, PackedAndNestedFilesScanWithoutError) {
    std::vector<uint8_t> package;
    std::vector<uint64_t> keys;
    for (int k = 0; k < 400; ++k) {
        const std::vector<GfdShader> shaders = test::shaders_from(test::small_vertex(k));
        keys.push_back(shader_key_hash(shaders[0]));
        std::vector<uint8_t> inner = test::gfd_of(shaders);
        // Every other GFD is carried in a block of a passed-over type of an outer GFD.
        if (k % 2) {
            GfdWriter outer;
            outer.add_block(2, inner);
            inner = outer.finish();
        }
        test::append(package, inner);
    }
    ShaderMap map;
    std::vector<std::string> errors;
    scan_gfd_blobs(package, "pack", map, errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(map.size(), keys.size());
    for (uint64_t key : keys) EXPECT_TRUE(map.count(key)) << shader_key_text(key);
}

}  // namespace
}  // namespace tnrx::latte
