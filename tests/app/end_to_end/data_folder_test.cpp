// The program over a data folder it cannot use (a plain file, a folder below one, a folder
// that would have to be made under a read-only mount, a link to a folder that is not
// there): one line and its own exit code at start, headless, windowed and --install alike.
// A data folder that exists but is read-only is told once, and the run goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/own_process.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/fixtures/text_count.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDataFolderUnusable = 4;

TEST(DataFolder, AFolderThatCannotBeMadeEndsTheStartWithItsCode) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    tmp.write("afile", "not a folder");
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    fs::create_symlink(tmp / "missing/sub", tmp / "into_missing");
    WriteFaultFolder below_file, read_only;
    TempFolder below_file_root, read_only_root;
    if (!below_file.prepare(WriteFault::parent_is_file, below_file_root.path()) ||
        !read_only.prepare(WriteFault::unmakeable_parent, read_only_root.path()))
        GTEST_SKIP() << "no mount namespace";
    const struct {
        const char* name;
        fs::path data;
        std::string reason;  // after "cannot be used: "
    } folders[] = {
        {"a plain file", tmp / "afile", std::strerror(ENOTDIR)},
        {"below a plain file", below_file.target("D"), below_file.reason("D", true)},
        {"under a read-only mount", read_only.target("D"), read_only.reason("D", true)},
        // The link's target is named: that is the folder to make.
        {"a dangling link", tmp / "dangling", (tmp / "nowhere").string() + ": " + std::strerror(ENOENT)},
        {"a link into a missing folder", tmp / "into_missing",
         (tmp / "missing/sub").string() + ": " + std::strerror(ENOENT)},
    };
    // Windowed without a display: the refusal comes before any window is asked for.
    const std::vector<std::string> modes[] = {{"--headless"}, {}, {"--install"}};
    for (const auto& folder : folders) {
        for (const auto& mode : modes) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--data-dir", folder.data.string(), TNRX_SAMPLE_DUMP});
            RunOptions options;
            options.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
            const RunResult r = run(TNRX_VANTEO, args, tmp, options);
            const std::string where = std::string(folder.name) + ", " + (mode.empty() ? "windowed" : mode[0]);
            EXPECT_EQ(r.code, kDataFolderUnusable) << where << "\n" << r.out << r.err;
            EXPECT_EQ(r.err,
                      "data folder " + folder.data.string() + " cannot be used: " + folder.reason + "\n")
                << where;
            EXPECT_EQ(r.out, "") << where;
        }
    }
    EXPECT_EQ(tmp.read("afile"), "not a folder");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "nowhere")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "missing")));
    EXPECT_TRUE(below_file.untouched()) << below_file.listing();
    EXPECT_TRUE(read_only.untouched()) << read_only.listing();
}

// Whether a window named "Vanteo" is open on the display; with `close`, it is closed by
// ending the program that owns it, as a click on its button would.
bool vanteo_window(bool close) {
    const std::string search = "xdotool search --name '^Vanteo$'";
    if (std::system((search + " >/dev/null 2>&1").c_str()) != 0) return false;
    if (close) std::system((search + " windowkill >/dev/null 2>&1").c_str());
    return true;
}

// Started from a desktop, nobody reads the program's output, and log.txt would lie in the
// folder that cannot be used: the refusal is said in a window, which holds the program until
// it is closed. Where stdout or stderr reaches someone (a terminal, a file; `vanteo
// >/dev/null` in a terminal) the line is enough, and no window opens.
TEST(DataFolder, AWindowedStartNobodyFollowsIsToldInAWindow) {
    if (std::system("command -v xdotool >/dev/null && command -v zenity >/dev/null") != 0)
        GTEST_SKIP() << "xdotool and zenity are needed to find and close the message box";
    XvfbDisplay xvfb{"1280x800x24"};
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    TempFolder tmp;
    tmp.write("afile", "not a folder");
    const std::string line =
        "data folder " + (tmp / "afile").string() + " cannot be used: " + std::strerror(ENOTDIR) + "\n";
    const struct {
        const char* name;
        const char* redirect;  // of the shell that starts the program; stdout and stderr are files
        bool box;
    } starts[] = {
        {"from a terminal", "", false},
        {"stdout to /dev/null", ">/dev/null", false},
        {"stdout closed", ">&-", false},
        {"from a desktop", ">&- 2>/dev/null", true},
    };
    for (const auto& start : starts) {
        std::atomic<bool> done{false}, seen{false};
        std::thread closer([&] {
            while (!done) {
                if (vanteo_window(true)) seen = true;
                usleep(100 * 1000);
            }
        });
        const RunResult r = run("/bin/sh",
                                {"-c", std::string("exec \"$0\" \"$@\" ") + start.redirect, TNRX_VANTEO,
                                 "--data-dir", (tmp / "afile").string(), TNRX_SAMPLE_DUMP},
                                tmp);
        done = true;
        closer.join();
        EXPECT_EQ(r.code, kDataFolderUnusable) << start.name << "\n" << r.err;
        if (!start.box) {
            EXPECT_EQ(count_of(r.err, line), 1u) << start.name << "\n" << r.err;
        }
        EXPECT_EQ(seen, start.box) << start.name;
    }
}

// The sample's shaders are prepared by a first run; the second, on the same folder made
// read-only, is told so once and plays to the sample's own end.
TEST(DataFolder, AReadOnlyFolderIsToldOnceAndTheRunGoesOn) {
    if (!alone_in_process()) return;
    TempFolder tmp, root;
    const fs::path data = root / "files";
    const RunResult first =
        run(TNRX_VANTEO, {"--headless", "--data-dir", data.string(), TNRX_SAMPLE_DUMP}, tmp);
    ASSERT_EQ(first.code, 7) << first.out << first.err;
    EXPECT_EQ(count_of(first.err, "cannot be written"), 0u) << first.err;

    WriteFaultFolder f;
    if (!f.prepare(WriteFault::read_only_folder, root.path())) GTEST_SKIP() << "no mount namespace";
    const std::string before = f.listing();
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", data.string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    const std::string line = "data folder " + data.string() + " cannot be written (" + std::strerror(EROFS) +
                             "): saves and settings will not be kept\n";
    EXPECT_EQ(count_of(r.err, line), 1u) << r.err;
    expect_in_order(r.out, {"data folder: " + data.string() + "\n", "game: base ", "guest called exit(7)\n"});
    EXPECT_EQ(f.listing(), before);
}

}  // namespace
