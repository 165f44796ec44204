// The program end to end over the sample title: both forms of its dump, no dump at
// all, --install and the run after it, a closed stdout, and an exit limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/xvfb_display.h"

// POSIX leaves the declaration of environ to the program. run() walks it for each child, so a
// change a test makes to its own environment, such as unsetenv("DISPLAY"), reaches the program
// under test.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// code is the child's exit status, or 128 plus the signal number when a signal ended it: a SIGSEGV
// (11) gives 139. run() itself adds two values, 120 when the child cannot enter the folder and 127
// when the program cannot be started.
struct RunResult {
    int code = -1;
    std::string out, err;
};

// Names in env need no TNRX_ prefix: the inherited TNRX_ variables are dropped first and these are
// appended afterwards, so a test sees just the TNRX_ values it asks for.
struct RunOptions {
    std::map<std::string, std::string> env;  // added to the environment (TNRX_ ones removed)
    bool close_stdout = false;
};

// Runs program with args in the folder `cwd`; stdout and stderr go to files there.
RunResult run(const char* program, const std::vector<std::string>& args, const TempFolder& cwd,
        const RunOptions& options = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // A TNRX_ variable left in the developer's shell would change results; TNRX_TRACE, for
        // one, adds import lines to a stderr that some tests compare whole.
        if (std::strncmp(*e, "TNRX_", 5) != 0) env.emplace_back(*e);
    }
    for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
    // envp and argv hold pointers into the strings of env and arg_copy, so neither vector may grow
    // or be changed once its pointers are taken. Both lists are finished before fork(), which
    // leaves the child with little more than system calls to make before execve().
    std::vector<char*> envp, argv{const_cast<char*>(program)};
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    // execve() wants pointers to non-const characters, which data() on the const args cannot give,
    // hence the copy.
    std::vector<std::string> arg_copy = args;
    for (auto& s : arg_copy) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string out_file = (cwd / "stdout.txt").string(), err_file = (cwd / "stderr.txt").string();

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.path().c_str()) != 0) _exit(120);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        // Closed only after both files are open: open() returns the lowest free number, so a
        // descriptor 1 closed earlier would be taken by the next open(). stdout.txt exists by now,
        // so out is read back as empty.
        if (options.close_stdout) close(1);
        execve(program, argv.data(), envp.data());
        // execve() returns only on failure. _exit() ends the forked copy at once, so it cannot go
        // on to run the remaining tests.
        _exit(127);
    }
    int status = 0;
    // The files are read only after the child has ended, when it can write no more to them. There
    // is no time limit here: a program that never ends holds the test up.
    waitpid(pid, &status, 0);
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = cwd.read("stdout.txt");
    r.err = cwd.read("stderr.txt");
    return r;
}

size_t count_validation_errors(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("Validation Error"); at != std::string::npos; at = text.find("Validation Error", at + 1)) {
        ++n;
    }
    return n;
}

// Each needle appears, in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& needles) {
    // The search resumes behind each match, so a needle listed twice must occur twice, as the
    // trace test needs for its repeated OSReport lines. Other text may stand between matches.
    // ASSERT_NE leaves only this helper; the calling test is marked failed but goes on.
    size_t at = 0;
    for (const std::string& n : needles) {
        const size_t found = text.find(n, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << n << "\n--- in ---\n"
                                            << text;
        at = found + n.size();
    }
}

// Fragments for expect_in_order, cut so that dump paths, the guest memory address and the heap
// block's address are not compared. The mapped ranges are exact: .text spans 1000 hex bytes (4
// KiB), .bss 20000 hex (128 KiB), and the entry 02E84370 lies 370 hex into .text.
std::vector<std::string> sample_run_lines(const std::string& data_dir) {
    return {"data folder: " + data_dir + "\n",
            "game: base ",
            ", update ",
            " (v32)\n",
            "guest memory at 0x",
            "  mapped .text      02E84000-02E85000\n",
            "  mapped .bss       10002000-10022000\n",
            "Vulkan device: llvmpipe",
            " (headless)\n",
            "calling __rpx_start (02E84370)\n",
            "[OSReport] sample: argc 1, argv[0] TNRQ_Cafe_US.rpx, r1 600FFFE0\n",
            "[OSReport] sample: guest thread got 5, hello from the main thread\n",
            "[OSReport] sample: guest thread returned 42\n",
            "[OSReport] sample: heap block ",
            "[OSReport] sample: exiting with 7\n",
            "guest called exit(7)\n"};
}

TEST(EndToEnd, SampleTitleFoldersRunHeadlessToTheGuestsExitCode) {
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, sample_run_lines((tmp / "D").string()));
    EXPECT_EQ(count_validation_errors(r.out), 0u);
    // The shared fragments leave the paths out, so the whole line is checked here. The pieces join
    // at compile time, which requires TNRX_SAMPLE_DUMP to be a string literal.
    EXPECT_NE(r.out.find("game: base " TNRX_SAMPLE_DUMP "/000500001c4b7a00, update " TNRX_SAMPLE_DUMP
                         "/0005000e1c4b7a00_v32 (v32)\n"),
              std::string::npos);
}

// Only the game line differs from the folder run: it gives the archive's file name without its
// path, then the title folder inside it.
TEST(EndToEnd, SampleArchiveRunsTheSameWay) {
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_WUA}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, sample_run_lines((tmp / "D").string()));
    EXPECT_NE(r.out.find("game: base sample.wua: 000500001c4b7a00, update sample.wua: "
                         "0005000e1c4b7a00_v32 (v32)\n"),
              std::string::npos);
}

TEST(EndToEnd, NoGameAnywhereEndsWithTheSetUpText) {
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string()}, tmp);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "No game set up yet. Start without --headless to choose it, or run: tnrx --install "
              "<.wua or game folder>\n");
    // Both streams are compared whole, so a single further line, such as one about a Vulkan
    // device, fails the test.
    EXPECT_EQ(r.out, "data folder: " + (tmp / "D").string() + "\n");
}

TEST(EndToEnd, InstallRecordsTheDumpAndALaterRunFindsIt) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const RunResult install = run(TNRX_VANTEO, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(install.code, 0) << install.out << install.err;
    expect_in_order(install.out, {"data folder: " + data + "\n", "installed: " + data + "/config.ini\n",
                                  "game: base ", " (v32)\n"});
    EXPECT_EQ(install.out.find("calling __rpx_start"), std::string::npos);
    const tnrx::boot::AppPaths paths(tmp / "bin/x", data);
    EXPECT_EQ(tnrx::boot::config_game_paths(paths), std::vector<fs::path>{TNRX_SAMPLE_DUMP});

    // No dump is passed this time; the path recorded in the data folder's config.ini is the only
    // lead to the game.
    const RunResult again = run(TNRX_VANTEO, {"--headless", "--data-dir", data}, tmp);
    EXPECT_EQ(again.code, 7) << again.out << again.err;
    expect_in_order(again.out, sample_run_lines(data));
}

TEST(EndToEnd, InstallWithoutAValidDumpWritesNothing) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const RunResult r = run(TNRX_VANTEO, {"--install", "--data-dir", data, (tmp / "missing").string()}, tmp);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "\"" + (tmp / "missing").string() + "\" does not exist.\n");
    // A refused path must not leave a config.ini behind, which a later run would read.
    EXPECT_FALSE(fs::exists(tmp / "D/config.ini"));
}

TEST(EndToEnd, ClosedStdoutSendsBothStreamsToTheLogInOrder) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    RunOptions options;
    options.close_stdout = true;
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7);
    // stderr was still open on its file, yet stays empty: with stdout closed the program moves
    // both streams to log.txt in the data folder.
    EXPECT_EQ(r.err, "");
    expect_in_order(tmp.read("D/log.txt"), sample_run_lines(data));
}

TEST(EndToEnd, WindowedStartWithoutADisplayEndsWithThePresentersError) {
    TempFolder tmp;
    // This changes the test process itself, since run() copies its environment, and the removal
    // lasts beyond this test.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 1);
    // SDL falls back to a video driver without Vulkan, or has none at all.
    EXPECT_NE(r.err.find("window/Vulkan init failed: SDL_"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Vulkan device"), std::string::npos) << r.out;
}

TEST(EndToEnd, HeadlessWithoutAVulkanDriverRunsWithoutAGpu) {
    TempFolder tmp;
    RunOptions options;
    // The Vulkan loader reads this variable as a list of driver name patterns, so "*" rules out
    // each driver. A headless run must then still reach the guest's own exit code, where a
    // windowed start without a display ends with 1.
    options.env["VK_LOADER_DRIVERS_DISABLE"] = "*";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    // No driver at all: the loader refuses the instance.
    EXPECT_NE(r.err.find("Vulkan init failed (vkCreateInstance failed): running without a GPU\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Vulkan device"), std::string::npos);
    EXPECT_NE(r.out.find("guest called exit(7)\n"), std::string::npos);
}

TEST(EndToEnd, WindowedStartOpensTheWindowAndTheDevice) {
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    expect_in_order(r.out, {"presenter: swapchain format ", "swapchain: 1280x720, ", "Vulkan device: llvmpipe"});
    // A headless run marks its device line with " (headless)", so its absence shows that the
    // device was opened for the window.
    EXPECT_EQ(r.out.find("(headless)"), std::string::npos);
    EXPECT_EQ(count_validation_errors(r.out), 0u);
    EXPECT_EQ(r.err, "this build has no launcher yet; start it with --headless\n");
}

TEST(EndToEnd, TimeLimitEndsARunningGameWithCodeZero) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_EXIT_AFTER_SECONDS"] = "0.5";
    const RunResult r = run(TNRX_VANTEO_SPIN, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP},
                      tmp, options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The frame count stays 0 because this guest never presents, so the limit has to work without
    // any frame arriving.
    const std::string line = "TNRX_EXIT_AFTER_SECONDS reached after 0 frames (GX2SwapScanBuffers) in ";
    expect_in_order(r.out, {"calling __rpx_start (02E84370)\n", line});
    // The run ends no earlier than the limit; how much later depends on the machine's load.
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos);
    char* end = nullptr;
    // strtod leaves end behind the number, so the comparison below checks the unit and also that
    // nothing is printed after this line. Without a number it returns 0, which fails the 0.5
    // check.
    const double seconds = std::strtod(r.out.c_str() + at + line.size(), &end);
    EXPECT_GE(seconds, 0.5);
    EXPECT_EQ(std::string(end), " s\n");
}

TEST(EndToEnd, TraceOfAnyValueCountsImportsAndTheNormalEndReportsThem) {
    TempFolder tmp;
    RunOptions options;
    // Being set is what switches the trace on; even "0" does. The sample calls OSReport five
    // times: stderr shows the first three, the third with the note that further calls are left
    // out, while the closing report counts all 5.
    options.env["TNRX_TRACE"] = "0";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    // The hook is in place before the entry's first import, a static initialiser.
    expect_in_order(r.err, {"[import f0] nn_uds.__sti___11_uds_Api_cpp_f5d9abb2\n",
                            "[import f0] coreinit.OSReport\n", "[import f0] coreinit.OSReport\n",
                            "[import f0] coreinit.OSReport (further calls not shown)\n",
                            "[import f0] coreinit.exit\n"});
    // The reports come after the guest's exit line, most called first.
    expect_in_order(r.out, {"guest called exit(7)\n", "import calls: 7 distinct\ngx2 calls: 0\n"
                                                       "           5 coreinit.OSReport\n"});
}

}  // namespace

namespace {

TEST(EndToEnd, NormalEndLeavesStillRunningGuestThreadsAlone) {
    TempFolder tmp;
    const RunResult r =
        run(TNRX_VANTEO_BUSY_EXIT, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    // 4 is this guest's own exit code. A crash while the program ends would replace it with 128
    // plus a signal number.
    EXPECT_EQ(r.code, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("guest called exit(4)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("fault"), std::string::npos) << r.err;
}

}  // namespace
