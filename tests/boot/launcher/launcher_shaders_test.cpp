// The launcher's shader preparation in a real window (private Xvfb, lavapipe): a stale
// cache starts the job and holds the game back until a frame sees it finished; a current
// cache starts nothing; a shortfall becomes the status message; a job whose reading
// throws still finishes with the text among its errors; destroying the launcher waits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "boot/launcher/launcher.h"
#include "boot/shader_job.h"
#include "fs/tree.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/latte/cache/shader_cache_fixtures.h"

namespace {

namespace stdfs = std::filesystem;
namespace lt = tnrx::latte::test;
using tnrx::boot::Launcher;

const char* kSha1 = "00112233445566778899aabbccddeeff00112233";

// A title tree whose every read fails by throwing, as a broken reader might.
class ThrowingTree : public tnrx::fs::Tree {
public:
    std::optional<tnrx::fs::TreeStat> stat(std::string_view) const override {
        throw std::runtime_error("tree gone");
    }
    std::vector<tnrx::fs::TreeEntry> list(std::string_view) const override {
        throw std::runtime_error("tree gone");
    }
    std::unique_ptr<tnrx::fs::FileReader> open(std::string_view) const override {
        throw std::runtime_error("tree gone");
    }
    const stdfs::path* host_root() const override { return nullptr; }
};

class LauncherShaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        unsetenv("TNRX_LAUNCHER_OPEN");
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, false)) << presenter.error;
    }
    void TearDown() override { EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u); }

    tnrx::fs::GameImage game_with(const lt::MemoryContent& content) {
        tmp.make_dir("title/content");
        for (const auto& [name, bytes] : content.files)
            tmp.write(stdfs::path("title/content") / name, std::string(bytes.begin(), bytes.end()));
        tnrx::fs::GameImage image;
        image.base.tree = tnrx::fs::make_host_tree(tmp / "title");
        image.executable_sha1 = kSha1;
        return image;
    }
    std::unique_ptr<Launcher> make(tnrx::fs::GameImage game) {
        return std::make_unique<Launcher>(paths, presenter, std::vector<stdfs::path>{tmp / "title"},
                                          std::move(game), "", tnrx::boot::Settings{}, true);
    }
    // Frames until the launcher would hand the game over (or, with settled, until the job's
    // end has been seen); false after the time limit. The first frame is captured when a
    // name is given.
    bool frames_until_ready(Launcher& l, int* frames, const std::string& capture = "",
                            bool (*settled)(const Launcher&) = nullptr) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (*frames = 0; !l.ready_to_start() && !(settled && settled(l)); ++*frames) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            EXPECT_TRUE(l.frame({}));
            if (*frames == 0 && !capture.empty()) {
                const stdfs::path dir = TNRX_TEST_CAPTURE_DIR;
                stdfs::create_directories(dir);
                presenter.request_capture((dir / (capture + ".bmp")).string());
            }
            presenter.present_color(0, 0, 0);
        }
        return true;
    }
    stdfs::path shaders() const { return data.path() / "cache/shaders"; }
    std::string line() const { return tnrx::latte::shader_cache_version_line(kSha1); }

    XvfbDisplay xvfb{"1280x720x24"};
    StdoutCapture out;
    TempFolder data, tmp;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::gfx::Presenter presenter;
};

TEST_F(LauncherShaders, StaleCacheHoldsTheGameUntilTheFrameSeesTheJobFinished) {
    auto l = make(game_with(lt::many_shaders(1000)));
    // The job runs: the game is held back even if the build were already over.
    EXPECT_FALSE(l->ready_to_start());
    EXPECT_TRUE(l->has_game());
    int frames = 0;
    ASSERT_TRUE(frames_until_ready(*l, &frames, "launcher-shader-progress"));
    EXPECT_GE(frames, 1);
    EXPECT_TRUE(l->error_text().empty()) << l->error_text();
    EXPECT_EQ(count_of(out.text(), "shaders: 1000/1000 ready in "), 1u);
    EXPECT_TRUE(tnrx::latte::shader_cache_is_current(shaders(), line()));
    // Further frames start nothing again: the cache is current now.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        EXPECT_TRUE(l->frame({}));
    }
    EXPECT_TRUE(l->ready_to_start());
    EXPECT_EQ(count_of(out.text(), "shaders: "), 1u);
}

TEST_F(LauncherShaders, CurrentCacheMakesTheGameReadyAtOnce) {
    const tnrx::fs::GameImage game = game_with(lt::many_shaders(3));
    stdfs::create_directories(shaders());
    std::ofstream(shaders() / "version.txt", std::ios::binary) << line();
    auto l = make(game);
    EXPECT_TRUE(l->ready_to_start());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(l->frame({}));
    EXPECT_EQ(count_of(out.text(), "shaders: "), 0u);
    EXPECT_EQ(std::distance(stdfs::directory_iterator(shaders()), stdfs::directory_iterator()), 1);
    l.reset();  // one launcher at a time: the GUI back end is process-wide
    // A version line one byte longer is stale: the job runs.
    std::ofstream(shaders() / "version.txt", std::ios::binary | std::ios::app) << "x";
    auto again = make(game);
    EXPECT_FALSE(again->ready_to_start());
    int frames = 0;
    ASSERT_TRUE(frames_until_ready(*again, &frames));
    EXPECT_EQ(count_of(out.text(), "shaders: 3/3 ready in "), 1u);
}

// A shortfall is the status message; with no shader written at all the game is not
// handed over (as the headless start refuses it), and the message says why.
TEST_F(LauncherShaders, ShortfallsBecomeTheStatusMessage) {
    struct Case {
        const char* name;
        lt::MemoryContent content;
        bool shader_folder_is_a_file;
        std::string message;
        const char* summary;
        bool starts;
    };
    lt::MemoryContent failing;
    std::vector<tnrx::latte::GfdShader> bad = lt::shaders_from(lt::small_pixel() + lt::small_vertex(1));
    for (auto& s : bad) s.program.assign(8, 0);
    failing.files["nativeCafe/es/bad.gfd"] = lt::gfd_of(bad);
    lt::MemoryContent half = failing;
    for (const auto& [name, bytes] : lt::many_shaders(2).files) half.files[name] = bytes;
    lt::MemoryContent none;
    none.files["nativeCafe/es/readme.txt"] = {'x'};
    const Case cases[] = {
        {"some shaders failing", half, false,
         "2 of 4 shaders could not be prepared; some effects may be missing.", "shaders: 2/4 ready in ",
         true},
        {"every shader failing", failing, false,
         "2 of 2 shaders could not be prepared; the game cannot start without them.",
         "shaders: 0/2 ready in ", false},
        {"no shaders", none, false,
         "0 of 0 shaders could not be prepared; the game cannot start without them.",
         "shaders: 0/0 ready in ", false},
        // A data folder the job cannot write into (a file in the cache folder's place: the
        // tests may run as root, whom permissions do not stop).
        {"shader folder not writable", lt::many_shaders(2), true,
         "2 of 2 shaders could not be prepared (cannot write to " + shaders().string() +
             "); the game cannot start without them.",
         "shaders: 0/2 ready in ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::remove_all(tmp / "title");
        stdfs::remove_all(shaders());
        if (c.shader_folder_is_a_file) {
            stdfs::create_directories(shaders().parent_path());
            std::ofstream(shaders()) << "not a folder";
        }
        const size_t summaries = count_of(out.text(), c.summary);
        testing::internal::CaptureStderr();
        auto l = make(game_with(c.content));
        int frames = 0;
        const bool settled =
            frames_until_ready(*l, &frames, "", [](const Launcher& x) { return !x.error_text().empty(); });
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled);
        EXPECT_EQ(l->error_text(), c.message);
        // The terminal is told what the window shows, and a folder that refused the files
        // once with its reason, as a headless start tells them.
        EXPECT_EQ(count_of(err, c.message + "\n"), 1u) << err;
        EXPECT_EQ(count_of(err, "shaders: cannot write "), c.shader_folder_is_a_file ? 1u : 0u) << err;
        if (c.shader_folder_is_a_file) {
            EXPECT_EQ(count_of(err, "shaders: cannot write " + shaders().string() + ": Not a directory\n"),
                      1u)
                << err;
        }
        EXPECT_EQ(l->ready_to_start(), c.starts);
        EXPECT_EQ(count_of(out.text(), c.summary), summaries + 1);
        EXPECT_FALSE(stdfs::exists(shaders() / "version.txt"));
        // Further frames do not hand the refused game over either; the last is captured.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            EXPECT_TRUE(l->frame({}));
            if (i == 2)
                presenter.request_capture((stdfs::path(TNRX_TEST_CAPTURE_DIR) /
                                           ("launcher-shortfall-" + std::to_string(&c - cases) + ".bmp"))
                                              .string());
            presenter.present_color(0, 0, 0);
        }
        EXPECT_EQ(l->ready_to_start(), c.starts);
        l.reset();
        stdfs::remove_all(shaders());
    }
}

TEST_F(LauncherShaders, AThrowingReadStillFinishesTheJobAndFreesTheGame) {
    tnrx::fs::GameImage broken;
    broken.base.tree = std::make_shared<ThrowingTree>();
    broken.executable_sha1 = kSha1;
    {
        tnrx::boot::ShaderJob job;
        tnrx::boot::start_shader_job(job, broken, shaders(), line());
        job.thread.join();
        ASSERT_TRUE(job.finished.load());
        EXPECT_EQ(job.found, 0);
        ASSERT_EQ(job.errors.size(), 1u);
        EXPECT_EQ(job.errors[0], "shader preparation failed: tree gone");
    }
    auto l = make(broken);
    int frames = 0;
    ASSERT_TRUE(
        frames_until_ready(*l, &frames, "", [](const Launcher& x) { return !x.error_text().empty(); }));
    EXPECT_EQ(l->error_text(), "0 of 0 shaders could not be prepared; the game cannot start without them.");
    EXPECT_FALSE(l->ready_to_start());
}

TEST_F(LauncherShaders, DestroyingTheLauncherWaitsForTheJob) {
    auto l = make(game_with(lt::many_shaders(100)));
    EXPECT_FALSE(l->ready_to_start());
    l.reset();
    EXPECT_TRUE(tnrx::latte::shader_cache_is_current(shaders(), line()));
}

}  // namespace
