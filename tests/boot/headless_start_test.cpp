// The headless start and the shader preparation job over a title folder made on disk.
#include "boot/headless_start.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "boot/shader_job.h"
#include "fs/tree.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_fault_link.h"
#include "tests/latte/cache/shader_cache_fixtures.h"
#include "tests/fixtures/text_count.h"

namespace stdfs = std::filesystem;
using namespace tnrx::boot;
namespace lt = tnrx::latte::test;

namespace {

// Forty hex digits, the length of a SHA-1. The image carries this value and the tests build the
// expected version line from it, so the two must stay the same.
const char* kSha1 = "00112233445566778899aabbccddeeff00112233";

// Keeps a title folder and a data folder under one temporary folder, so a test can start twice
// against the same shader cache and see what the second start makes of the first one's files.
class HeadlessStart : public ::testing::Test {
protected:
    // A game whose base title holds the given content files.
    tnrx::fs::GameImage game_with(const lt::MemoryContent& content) {
        for (const auto& [name, bytes] : content.files)
            tmp.write(stdfs::path("title/content") / name, std::string(bytes.begin(), bytes.end()));
        // Needed when the content has no files: the loop then creates nothing, and the host tree
        // would have no content folder to look in.
        tmp.make_dir("title/content");
        tnrx::fs::GameImage image;
        // Only the tree and the hash are filled in; these tests prepare shaders and never load an
        // executable.
        image.base.tree = tnrx::fs::make_host_tree(tmp / "title");
        image.executable_sha1 = kSha1;
        return image;
    }
    stdfs::path shaders() const { return tmp / "d/cache/shaders"; }
    TempFolder tmp;
    // Members are initialised in the order they are declared, so tmp must stay above paths, which
    // is built from it.
    AppPaths paths{tmp / "bin/vanteo", tmp / "d"};
};

// A final line break adds no empty line, so "a\nb\n" gives two entries and empty text gives none.
// The tests rely on this when they count lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(HeadlessStart, NoGamePrintsTheMessage) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const BootSelection s = prepare_headless(paths, std::nullopt, "no game here");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no game here\n");
    EXPECT_FALSE(s.game);
    // The shader folder is filled in even when there is no game to start.
    EXPECT_EQ(s.shader_folder, shaders());
    EXPECT_EQ(s.settings, Settings{});
}

TEST_F(HeadlessStart, BuildsWithProgressThenFindsTheCacheCurrent) {
    const tnrx::fs::GameImage game = game_with(lt::many_shaders(250));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    BootSelection s = prepare_headless_polling(paths, game, "", 1);
    const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(s.game);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), "translating the game's shaders into " + shaders().string());
    // One progress line per hundred seen, each over the whole count, then the summary.
    int last_hundred = -1;
    // Skips the heading and the summary. Counts of 40, 130 and 205 pass as hundreds 0, 1 and 2,
    // while 130 followed by 170 would fail, both being in hundred 1. Starting from -1 lets a first
    // line below 100 through.
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        int done = -1, total = -1;
        ASSERT_EQ(std::sscanf(out[i].c_str(), "  shaders %d/%d", &done, &total), 2) << out[i];
        EXPECT_EQ(total, 250);
        EXPECT_GT(done / 100, last_hundred);
        last_hundred = done / 100;
    }
    // rfind with position 0 can match only at the start, so this tests the prefix. The time taken
    // varies, so after it only the closing unit is checked.
    EXPECT_EQ(out.back().rfind("shaders: 250/250 ready in ", 0), 0u) << out.back();
    EXPECT_EQ(out.back().substr(out.back().size() - 2), " s");

    // The second start finds version.txt and prints nothing.
    testing::internal::CaptureStdout();
    s = prepare_headless(paths, game, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(s.game);
    // A version.txt one byte short makes the next start build again.
    std::string line = tnrx::latte::shader_cache_version_line(kSha1);
    line.pop_back();
    std::ofstream(shaders() / "version.txt", std::ios::binary | std::ios::trunc) << line;
    testing::internal::CaptureStdout();
    s = prepare_headless_polling(paths, game, "", 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("shaders: 250/250 ready in"), std::string::npos);
    // The rebuild must also put the full version line back, or each later start would build again.
    EXPECT_TRUE(
        tnrx::latte::shader_cache_is_current(shaders(), tnrx::latte::shader_cache_version_line(kSha1)));
}

TEST_F(HeadlessStart, EveryShaderFailingGivesNoGame) {
    lt::MemoryContent content;
    std::vector<tnrx::latte::GfdShader> bad = lt::shaders_from(lt::small_pixel() + lt::small_vertex(1));
    // Eight zero elements are no valid program, so both shaders fail at decoding while the
    // container around them stays readable.
    for (auto& s : bad) s.program.assign(8, 0);
    content.files["nativeCafe/es/bad.gfd"] = lt::gfd_of(bad);
    const tnrx::fs::GameImage game = game_with(content);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const BootSelection s = prepare_headless_polling(paths, game, "", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> err = lines_of(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(s.game);
    EXPECT_NE(out.find("shaders: 0/2 ready in"), std::string::npos) << out;
    // One line for each of the two shaders, then the refusal. The shader lines name the file as
    // es/bad.gfd, without the nativeCafe folder it was stored under.
    ASSERT_EQ(err.size(), 3u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(err[i].find(" (es/bad.gfd): decode: "), std::string::npos) << err[i];
    // The refusal says why in one line.
    EXPECT_EQ(err[2], "2 of 2 shaders could not be prepared; the game cannot start without them.");
    // version.txt marks a cache as current. Without it the next start tries again instead of
    // accepting a folder with no usable shaders.
    EXPECT_FALSE(stdfs::exists(shaders() / "version.txt"));
}

// The cache folder cannot be written (a file stands in its place: the tests may run as
// root, whom permissions do not stop): the refusal names the folder.
TEST_F(HeadlessStart, AShaderFolderThatCannotBeWrittenIsNamedInTheRefusal) {
    const tnrx::fs::GameImage game = game_with(lt::many_shaders(2));
    // The parent is made first, so the plain file can be put exactly where the shader folder
    // should be.
    stdfs::create_directories(shaders().parent_path());
    std::ofstream(shaders()) << "not a folder";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const BootSelection s = prepare_headless_polling(paths, game, "", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> err = lines_of(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(s.game);
    EXPECT_NE(out.find("shaders: 0/2 ready in"), std::string::npos) << out;
    // Has to be an ASSERT: calling back() on an empty vector is undefined.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "2 of 2 shaders could not be prepared (cannot write to " + shaders().string() +
                              "); the game cannot start without them.");
}

// The shader cache full, read-only, not makeable or a plain file: one story, as the
// window's terminal tells it too: no progress that reads as done, one line with the path
// and the reason, the summary, then the refusal.
class HeadlessShaderFaults : public HeadlessStart, public testing::WithParamInterface<WriteFaultCase> {};

TEST_P(HeadlessShaderFaults, AShaderCacheThatCannotBeWrittenIsToldOnceWithItsReason) {
    // When this is false, the call ends here without checking anything.
    if (!alone_in_process()) return;
    const WriteFault fault = GetParam().fault;
    const tnrx::fs::GameImage game = game_with(lt::many_shaders(2));
    WriteFaultFolder f;
    if (!f.prepare(fault, tmp / "fault")) GTEST_SKIP() << "no mount namespace here";
    ASSERT_TRUE(link_write_fault(f, fault, shaders()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const BootSelection s = prepare_headless_polling(paths, game, "", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(s.game);
    // A poll may come before the first failure (a slow machine): it counts nothing done.
    EXPECT_EQ(count_of(out, "  shaders "), count_of(out, "  shaders 0/2\n")) << out;
    EXPECT_NE(out.find("shaders: 0/2 ready in "), std::string::npos) << out;
    const std::vector<std::string> lines = lines_of(err);
    // Two shaders fail but only one line tells of it, followed by the refusal. A write failure
    // belongs to the folder, so it is not repeated for each shader as a decoding error is.
    ASSERT_EQ(lines.size(), 2u) << err;
    // The expected path and reason are those for varyings.txt, not for a file of either shader.
    EXPECT_EQ(lines[0],
              "shaders: cannot write " + write_fault_reason_at(f, fault, shaders().string(), "varyings.txt"));
    EXPECT_EQ(lines[1], "2 of 2 shaders could not be prepared (cannot write to " + shaders().string() +
                            "); the game cannot start without them.");
    EXPECT_TRUE(f.untouched()) << f.listing();
}
// Makes one test of each entry in kWriteFaults, so a fault added to that table is covered here
// too.
INSTANTIATE_TEST_SUITE_P(Faults, HeadlessShaderFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

TEST_F(HeadlessStart, ContentWithoutShadersGivesNoGame) {
    lt::MemoryContent content;
    // The file lies in the shader folder but is no shader container, so none is found. Nothing has
    // failed at 0/0, yet that must not count as ready.
    content.files["nativeCafe/es/readme.txt"] = {'x'};
    testing::internal::CaptureStdout();
    const BootSelection s = prepare_headless_polling(paths, game_with(content), "", 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("shaders: 0/0 ready in"), std::string::npos);
    EXPECT_FALSE(s.game);
}

TEST_F(HeadlessStart, AJobStartedAgainRestartsItsCounts) {
    const tnrx::fs::GameImage game = game_with(lt::many_shaders(20));
    const std::string line = tnrx::latte::shader_cache_version_line(kSha1);
    ShaderJob job;
    EXPECT_FALSE(job.finished.load());
    start_shader_job(job, game, shaders(), line);
    while (!job.finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // found and written are read without load(), so they are looked at only after finished has
    // been seen true.
    EXPECT_EQ(job.found, 20);
    EXPECT_EQ(job.written, 20);
    EXPECT_EQ(job.progress.done.load(), 20);
    // Another game for the same job: no shaders at all.
    lt::MemoryContent none;
    TempFolder other;
    other.make_dir("content");
    // The copy keeps the hash and swaps the tree for one with an empty content folder. It also
    // gets its own cache folder, so none of the first run's 20 shaders lie in it.
    tnrx::fs::GameImage empty = game;
    empty.base.tree = tnrx::fs::make_host_tree(other.path());
    start_shader_job(job, empty, tmp / "other-cache", line);
    // Read at once, while the job may still be running: the old 20 must be gone by the time
    // start_shader_job returns. finished has to be reset by then as well, or the wait below would
    // end early on the first run's result.
    EXPECT_LE(job.progress.done.load(), 0);
    while (!job.finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(job.found, 0);
    EXPECT_EQ(job.written, 0);
    EXPECT_EQ(job.progress.done.load(), 0);
}

}  // namespace
