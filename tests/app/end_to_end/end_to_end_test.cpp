// The program end to end over the sample title: both forms of its dump, no dump at
// all, --install and the run after it (also without SDL, and after a killed one), a closed
// stdout, and an exit limit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "platform/stream_file.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/text_count.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

size_t count_validation_errors(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("Validation Error"); at != std::string::npos;
         at = text.find("Validation Error", at + 1)) {
        ++n;
    }
    return n;
}

std::vector<std::string> sample_run_lines(const std::string& data_dir) {
    return {"data folder: " + data_dir + "\n",
            "game: base ",
            ", update ",
            " (v32)\n",
            "guest memory at 0x",
            "  mapped .text      02E84000-02E91000\n",
            "  mapped .bss       10050000-10130000\n",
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
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, sample_run_lines((tmp / "D").string()));
    EXPECT_EQ(count_validation_errors(r.out), 0u);
    EXPECT_NE(r.out.find("game: base " TNRX_SAMPLE_DUMP "/000500001c4b7a00, update " TNRX_SAMPLE_DUMP
                         "/0005000e1c4b7a00_v32 (v32)\n"),
              std::string::npos);
}

TEST(EndToEnd, SampleArchiveRunsTheSameWay) {
    TempFolder tmp;
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_WUA}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, sample_run_lines((tmp / "D").string()));
    EXPECT_NE(r.out.find("game: base sample.wua: 000500001c4b7a00, update sample.wua: "
                         "0005000e1c4b7a00_v32 (v32)\n"),
              std::string::npos);
}

// The command it tells names the program as it was started.
TEST(EndToEnd, NoGameAnywhereEndsWithTheSetUpText) {
    TempFolder tmp;
    fs::create_symlink(TNRX_VANTEO, tmp / "mygame");
    const std::pair<std::string, std::string> programs[] = {{TNRX_VANTEO, "vanteo"},
                                                            {(tmp / "mygame").string(), "mygame"}};
    for (const auto& [program, name] : programs) {
        const RunResult r = run(program.c_str(), {"--headless", "--data-dir", (tmp / "D").string()}, tmp);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "No game set up yet. Start without --headless to choose it, or run: " + name +
                             " --install <.wua or game folder>\n");
        EXPECT_EQ(r.out, "data folder: " + (tmp / "D").string() + "\n");
    }
}

// A game line the reader cannot take is told before the set-up text, so the user sees why
// the game they wrote down is not found.
TEST(EndToEnd, AGameLineWithSpacesIsToldBeforeTheSetUpText) {
    TempFolder tmp;
    tmp.write("D/config.ini", "game = /somewhere/tarnhold.wua\n");
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string()}, tmp);
    EXPECT_EQ(r.code, 1);
    expect_in_order(r.err, {(tmp / "D/config.ini").string() +
                                ":1: ignored \"game = /somewhere/tarnhold.wua\": spaces around '=' belong to "
                                "the key: write game=/somewhere/tarnhold.wua\n",
                            "No game set up yet."});
}

// A game line whose path is not there (a trailing space, a moved dump) says which line of
// config.ini it is, in the form of config.ini's other reports; a path from the command
// line is reported as given.
TEST(EndToEnd, AMissingGamePathFromConfigIniNamesItsLine) {
    TempFolder tmp;
    const std::string dump = TNRX_SAMPLE_DUMP, config = (tmp / "D/config.ini").string();
    const std::string missing = (tmp / "moved").string();
    const struct {
        std::string config;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"# mine\nbloom=1\ngame=" + dump + " \n",
         {"--headless"},
         config + ":3: game \"" + dump + " \" does not exist.\n"},
        {"game=" + dump + "\n\ngame=" + missing + "\n",
         {"--install"},
         config + ":3: game \"" + missing + "\" does not exist.\n"},
        {"game=" + missing + "\n", {"--headless", missing}, "\"" + missing + "\" does not exist.\n"},
    };
    for (const auto& c : cases) {
        tmp.write("D/config.ini", c.config);
        std::vector<std::string> args = {"--data-dir", (tmp / "D").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(TNRX_VANTEO, args, tmp);
        EXPECT_EQ(r.code, 1) << c.config;
        EXPECT_EQ(r.err, c.err) << c.config;
    }
}

// A .wua cut short (an interrupted copy) is named as the path was given, with the reader's
// reason and what a .wua cut short looks like.
TEST(EndToEnd, AnArchiveCutShortIsNamedAsGivenWithItsReason) {
    TempFolder tmp;
    const std::string wua = tmp.read(TNRX_SAMPLE_WUA);  // an absolute path is read as it is
    tmp.write("copies/sample.wua", wua.substr(0, wua.size() / 2));
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), "copies/sample.wua"}, tmp);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "\"copies/sample.wua\" is not a .wua archive, or not a game dump (not a .wua archive file). A .wua "
        "cut short (an interrupted copy or download) looks like this: if it is one, copy it again.\n");
}

// "--game" as the last word takes nothing, and "--game" or "--data-dir" given an empty word
// (an unset variable in a script) gives nothing: one line says each was ignored, and the
// data folder is the one given before, else the usual one, never another unseen.
TEST(EndToEnd, ASwitchWithoutItsValueIsNamed) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string(), home_data = (tmp / "home/.local/share/Vanteo").string();
    const std::string no_game =
        "No game set up yet. Start without --headless to choose it, or run: vanteo --install <.wua or game "
        "folder>\n";
    const struct {
        std::vector<std::string> args;
        std::string err, folder;
    } cases[] = {
        {{"--headless", "--data-dir", data, "--game"}, "option ignored: --game (no path after it)\n", data},
        {{"--headless", "--data-dir", data, "--game", ""}, "option ignored: --game (empty)\n", data},
        {{"--headless", "--data-dir", data, "--data-dir", ""}, "option ignored: --data-dir (empty)\n", data},
        {{"--headless", "--data-dir", ""}, "option ignored: --data-dir (empty)\n", home_data},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.env = {{"HOME", (tmp / "home").string()}, {"XDG_DATA_HOME", ""}};
        const RunResult r = run(TNRX_VANTEO, c.args, tmp, options);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err + no_game);
        EXPECT_EQ(r.out, "data folder: " + c.folder + "\n");
    }
}

// A headless run has no window to take TNRX_SHOT's pictures of: one line says so, and the
// run goes on to the sample's own end without a picture.
TEST(EndToEnd, AHeadlessRunTellsThatItTakesNoShots) {
    TempFolder tmp;
    RunOptions options;
    options.env = {{"TNRX_SHOT", "0,1"}};
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    EXPECT_EQ(count_of(r.err, "TNRX_SHOT ignored: a --headless run has no window to capture\n"), 1u) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "D/shot_0.bmp"));
}

TEST(EndToEnd, InstallRecordsTheDumpAndALaterRunFindsIt) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    // The same path twice is one game line.
    const RunResult install = run(
        TNRX_VANTEO, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP, "--game", TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(install.code, 0) << install.out << install.err;
    expect_in_order(install.out, {"data folder: " + data + "\n", "installed: " + data + "/config.ini\n",
                                  "game: base ", " (v32)\n"});
    EXPECT_EQ(install.out.find("calling __rpx_start"), std::string::npos);
    const tnrx::boot::AppPaths paths(tmp / "bin/x", data);
    EXPECT_EQ(tnrx::boot::game_paths_of(tnrx::boot::config_game_lines(paths)),
              std::vector<fs::path>{TNRX_SAMPLE_DUMP});

    const RunResult again = run(TNRX_VANTEO, {"--headless", "--data-dir", data}, tmp);
    EXPECT_EQ(again.code, 7) << again.out << again.err;
    expect_in_order(again.out, sample_run_lines(data));
}

// The file the dynamic linker opens for SDL, resolved through its links.
fs::path sdl_library_file() {
    void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) return {};
    link_map* map = nullptr;
    fs::path file;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = fs::canonical(map->l_name);
    dlclose(h);
    return file;
}

// The program run where SDL cannot be loaded (an empty file mounted over the library, in a
// mount namespace of the run's own), with read_only (when set) mounted read-only. Code 77:
// no mount namespace here.
RunResult run_without_sdl(const TempFolder& tmp, const std::vector<std::string>& args,
                          const fs::path& read_only = {}) {
    const fs::path library = sdl_library_file();
    if (library.empty()) return {77, "", "no libSDL2 to hide"};
    const std::string script =
        "mount --bind /dev/null \"$0\" || exit 77\n"
        "if [ -n \"$1\" ]; then mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" || exit 77; "
        "fi\n"
        "shift\n"
        "exec \"$@\"\n";
    std::vector<std::string> all = {"-m",   "--propagation",  "private",          "sh",       "-c",
                                    script, library.string(), read_only.string(), TNRX_VANTEO};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = run("/usr/bin/unshare", all, tmp);
    if (r.err.rfind("unshare: ", 0) == 0) r.code = 77;
    return r;
}

// An install needs no window: without SDL it does its work and ends with its own code, 0
// when it succeeded and 1 when the data folder cannot be written.
TEST(EndToEnd, InstallWithoutSdlEndsWithItsOwnCode) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build links the program with SDL as a load-time dependency";
#endif
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const RunResult r = run_without_sdl(tmp, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP});
    if (r.code == 77) GTEST_SKIP() << "no mount namespace here: " << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    expect_in_order(r.out, {"installed: " + data + "/config.ini\n", "shaders: 2/2 ready in ", "game: base "});

    TempFolder other;
    const fs::path locked = other / "D";
    fs::create_directories(locked);
    const RunResult refused =
        run_without_sdl(other, {"--install", "--data-dir", locked.string(), TNRX_SAMPLE_DUMP}, locked);
    if (refused.code == 77) GTEST_SKIP() << "no read-only mount here: " << refused.err;
    EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
    // The read-only folder is told at start, then the write that fails names its file.
    EXPECT_EQ(refused.err, "data folder " + locked.string() + " cannot be written (" + std::strerror(EROFS) +
                               "): saves and settings will not be kept\ncannot write " +
                               (locked / "config.ini").string() + ": " + std::strerror(EROFS) + "\n");
}

// A windowed start needs SDL: without it the line names the package that brings it, and
// the code is the one a shell gives for a missing library.
TEST(EndToEnd, WindowedStartWithoutSdlNamesThePackage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build links the program with SDL as a load-time dependency";
#endif
    TempFolder tmp;
    const RunResult r = run_without_sdl(tmp, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP});
    if (r.code == 77) GTEST_SKIP() << "no mount namespace here: " << r.err;
    EXPECT_EQ(r.code, 127) << r.out << r.err;
    const size_t at = r.err.find("cannot load libSDL2-2.0.so.0: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" (on Debian or Ubuntu, install the package libsdl2-2.0-0)\n", at),
              std::string::npos)
        << r.err;
}

// What a killed install left (temporaries of config.ini, of shader files and of a save) is
// gone after the next install, which starts no game to remove it for it.
TEST(EndToEnd, InstallRemovesWhatAKilledOneLeft) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const std::vector<std::string> left = {
        "D/.config.ini.saving-00abcd", "D/cache/shaders/.70f8d6d5062e5b9a.vert.spv.saving-0a0b0c",
        "D/cache/shaders/.version.txt.saving-zz0001", "D/save/80000001/.quest1.saving-a1B2c3"};
    for (const std::string& file : left) tmp.write(file, "partial");
    tmp.write("D/save/80000001/quest1", "kept");
    const RunResult r = run(TNRX_VANTEO, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    for (const std::string& file : left) EXPECT_FALSE(fs::exists(tmp / file)) << file;
    EXPECT_EQ(tmp.read("D/save/80000001/quest1"), "kept");
    for (const auto& e : fs::recursive_directory_iterator(tmp / "D"))
        EXPECT_NE(e.path().filename().string().find(".saving-"), 1u) << e.path();
}

// What another process is writing in the data folder while --install sweeps it stays: a
// capture written at its path, and a stream whose temporary waits for its close.
TEST(EndToEnd, InstallSweepsNothingAnotherProcessIsWriting) {
    TempFolder tmp;
    tnrx::platform::StreamFile capture, archive;
    ASSERT_FALSE(capture.open(tmp / "D/capture.wav", true));
    ASSERT_FALSE(archive.open(tmp / "D/out.wua", true, tnrx::platform::StreamPlacing::whole_at_close));
    for (tnrx::platform::StreamFile* stream : {&capture, &archive}) {
        stream->write("before the sweep, ");
        ASSERT_TRUE(stream->flush());
    }
    const RunResult r =
        run(TNRX_VANTEO, {"--install", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    for (tnrx::platform::StreamFile* stream : {&capture, &archive}) {
        stream->write("after it");
        EXPECT_FALSE(stream->close()) << stream->path();
    }
    EXPECT_EQ(tmp.read("D/capture.wav"), "before the sweep, after it");
    EXPECT_EQ(tmp.read("D/out.wua"), "before the sweep, after it");
}

// config.ini as a link left dangling (kept on a drive that is not mounted): written at
// the link's target when its folder is there, else refused naming the target; the link
// stays either way, and the missing folder is not made.
TEST(EndToEnd, InstallWritesConfigThroughADanglingLinkOrNamesItsTarget) {
    for (const bool mounted : {true, false}) {
        SCOPED_TRACE(mounted ? "target's folder there" : "target's folder missing");
        TempFolder tmp;
        if (mounted) tmp.make_dir("drive");
        tmp.make_dir("D");
        fs::create_symlink(tmp / "drive/config.ini", tmp / "D/config.ini");
        const RunResult r =
            run(TNRX_VANTEO, {"--install", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
        EXPECT_TRUE(fs::is_symlink(tmp / "D/config.ini"));
        if (mounted) {
            EXPECT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_NE(tmp.read("drive/config.ini").find("game="), std::string::npos);
        } else {
            EXPECT_NE(r.code, 0) << r.out;
            EXPECT_NE(r.err.find("cannot write " + (tmp / "drive/config.ini").string() + ": " +
                                 std::strerror(ENOENT)),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(tmp / "drive"));
        }
    }
}

// A dump whose path holds a line break cannot be recorded in config.ini; the message says so
// rather than blaming the file.
TEST(EndToEnd, InstallRefusesAGamePathWithALineBreak) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const fs::path odd = tmp / "my\ndump";
    fs::create_directory_symlink(TNRX_SAMPLE_DUMP, odd);
    const RunResult r = run(TNRX_VANTEO, {"--install", "--data-dir", data, odd.string()}, tmp);
    EXPECT_EQ(r.code, 1);
    // Escaped, so that the path's line break does not split the line.
    EXPECT_EQ(r.err, "game path refused: a config.ini line cannot hold a line break: " +
                         (tmp / "my\\x0adump").string() + "\n");
    EXPECT_FALSE(fs::exists(tmp / "D/config.ini"));
}

// --install has no launcher to choose the game in: without a path, its own, or one in
// config.ini, the line says what it needs.
TEST(EndToEnd, InstallWithoutAGamePathSaysItNeedsOne) {
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--install", "--data-dir", (tmp / "D").string()}, tmp);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "No game set up yet: --install needs the game's path: vanteo --install <.wua or game folder>\n");
    EXPECT_FALSE(fs::exists(tmp / "D/config.ini"));
}

TEST(EndToEnd, InstallWithoutAValidDumpWritesNothing) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const RunResult r = run(TNRX_VANTEO, {"--install", "--data-dir", data, (tmp / "missing").string()}, tmp);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "\"" + (tmp / "missing").string() + "\" does not exist.\n");
    EXPECT_FALSE(fs::exists(tmp / "D/config.ini"));
}

// "No console game was found there" follows a line that says where "there" is, whether the
// paths came from the command line or from config.ini.
TEST(EndToEnd, PathsWithoutAGameAreNamedBeforeTheNoTitleText) {
    TempFolder tmp;
    tmp.make_dir("empty");
    tmp.write("notes/readme.txt", "not a game");
    const std::string data = (tmp / "D").string();
    const std::string empty = (tmp / "empty").string(), notes = (tmp / "notes").string();
    const std::string text =
        "No console game was found there. Choose a .wua file or a game folder (code, content, meta).\n";
    tmp.write("C/config.ini", "game=" + notes + "\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--headless", "--data-dir", data, empty, notes},
         "looked for a game in \"" + empty + "\", \"" + notes + "\"\n" + text},
        {{"--install", "--data-dir", data, empty}, "looked for a game in \"" + empty + "\"\n" + text},
        // From config.ini, the path is named with its line.
        {{"--headless", "--data-dir", (tmp / "C").string()},
         (tmp / "C/config.ini").string() + ":1: looked for a game in \"" + notes + "\"\n" + text},
    };
    for (const auto& c : cases) {
        const RunResult r = run(TNRX_VANTEO, c.args, tmp);
        EXPECT_EQ(r.code, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

// A mistyped option is still ignored, and the word after it still a game path, but one
// line says so before the refusal that word then earns.
TEST(EndToEnd, UnknownOptionsAreNamedWithTheOptionsThereAre) {
    TempFolder tmp;
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--datadir", "X", "--help", "--data-dir", (tmp / "D").string()}, tmp);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "unknown options ignored: --datadir, --help (options: --headless, --install, --play, --data-dir "
        "<folder>, --game <path>, --console)\n\"X\" does not exist.\n");
    EXPECT_EQ(r.out, "data folder: " + (tmp / "D").string() + "\n");
}

TEST(EndToEnd, ClosedStdoutSendsBothStreamsToTheLogInOrder) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    RunOptions options;
    options.close_stdout = true;
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.err, "");
    expect_in_order(tmp.read("D/log.txt"), sample_run_lines(data));
}

TEST(EndToEnd, WindowedStartWithoutADisplaySaysSoAlone) {
    TempFolder tmp;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 1);
    // SDL falls back to a video driver without Vulkan, or has none at all: the line says
    // what is really missing and what runs without it, and SDL's text does not follow it.
    EXPECT_EQ(r.err,
              "no display found (DISPLAY and WAYLAND_DISPLAY are unset); vanteo --headless runs without "
              "one\n");
    EXPECT_EQ(r.out.find("Vulkan device"), std::string::npos) << r.out;
}

// A DISPLAY that names no server (a stale one, ssh without X forwarding), and a desktop
// without a Vulkan driver: the line before the presenter's says what is missing.
TEST(EndToEnd, WindowedStartSaysWhatIsMissing) {
    const auto expect_told = [](const std::string& line, const RunOptions& options) {
        TempFolder tmp;
        const RunResult r =
            run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
        EXPECT_EQ(r.code, 1);
        // The line says why; the library's text is not printed after it.
        EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("window/Vulkan init failed"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("SDL_"), std::string::npos) << r.err;
        return r;
    };
    {
        // Without a runtime folder the Wayland library, tried after X, has its own line to
        // say; Vanteo's line is the one that reaches the terminal.
        SCOPED_TRACE("stale DISPLAY");
        ScopedEnv env;
        env.set("DISPLAY", ":4093");
        env.unset("WAYLAND_DISPLAY");
        env.unset("XDG_RUNTIME_DIR");
        const RunResult r =
            expect_told("no display could be opened (DISPLAY=:4093); vanteo --headless runs without one", {});
        EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("no Vulkan driver");
        XvfbDisplay xvfb;
        ASSERT_TRUE(xvfb.ok());
        RunOptions options;
        options.env["VK_LOADER_DRIVERS_DISABLE"] = "*";
        expect_told(
            "no Vulkan driver found: install your GPU's Vulkan driver, or mesa-vulkan-drivers for a software "
            "one",
            options);
    }
}

// Without a sound card the sound library's own lines stay off the terminal; Vanteo's one
// line says the game runs silent. (With a card the device opens and neither is printed.)
TEST(EndToEnd, WindowedRunWithoutASoundCardPrintsOnlyItsOwnAudioLine) {
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    TempFolder tmp;
    RunOptions options;
    options.env["SDL_AUDIODRIVER"] = "alsa";
    // A configuration without devices: no card on any machine the test runs on.
    tmp.write("no-cards.conf", "");
    options.env["ALSA_CONFIG_PATH"] = (tmp / "no-cards.conf").string();
    const RunResult r =
        run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    const size_t own = r.err.find("audio: ");
    ASSERT_NE(own, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" (running silent)\n", own), std::string::npos) << r.err;
}

TEST(EndToEnd, HeadlessWithoutAVulkanDriverRunsWithoutAGpu) {
    TempFolder tmp;
    RunOptions options;
    options.env["VK_LOADER_DRIVERS_DISABLE"] = "*";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    // No driver at all: the loader refuses the instance.
    EXPECT_NE(r.err.find("Vulkan init failed (vkCreateInstance failed): running without a GPU\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Vulkan device"), std::string::npos);
    EXPECT_NE(r.out.find("guest called exit(7)\n"), std::string::npos);
}

TEST(EndToEnd, WindowedStartOpensTheWindowAndTheDevice) {
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    // With the cache current the launcher hands the game over at once; the sample's frame
    // loop ends on its own and the guest's code is the run's.
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"presenter: swapchain format ", "swapchain: 1280x720, ", "Vulkan device: llvmpipe",
                     "game: base ", "calling __rpx_start", "guest called exit(7)\n"});
    EXPECT_EQ(r.out.find("(headless)"), std::string::npos);
    EXPECT_EQ(count_validation_errors(r.out), 0u);
}

TEST(EndToEnd, TimeLimitEndsARunningGameWithCodeZero) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_EXIT_AFTER_SECONDS"] = "0.5";
    const RunResult r = run(
        TNRX_VANTEO_SPIN, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string line = "TNRX_EXIT_AFTER_SECONDS reached after 0 frames (GX2SwapScanBuffers) in ";
    expect_in_order(r.out, {"calling __rpx_start (02E84370)\n", line});
    // The run ends no earlier than the limit; how much later depends on the machine's load.
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos);
    char* end = nullptr;
    const double seconds = std::strtod(r.out.c_str() + at + line.size(), &end);
    EXPECT_GE(seconds, 0.5);
    // The immediate end's renderer and GX2 statistics follow the line.
    EXPECT_EQ(std::string(end).rfind(" s\nrenderer: 0 draws, ", 0), 0u) << end;
    EXPECT_NE(std::string(end).find("\ngx2: 0 draws, "), std::string::npos) << end;
}

TEST(EndToEnd, TraceOfAnyValueCountsImportsAndTheNormalEndReportsThem) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_TRACE"] = "0";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    // The hook is in place before the entry's first import, a static initialiser.
    expect_in_order(r.err, {"[import f0] nn_uds.__sti___11_uds_Api_cpp_f5d9abb2\n",
                            "[import f0] coreinit.OSReport\n", "[import f0] coreinit.OSReport\n",
                            "[import f0] coreinit.OSReport (further calls not shown)\n",
                            "[import f40] coreinit.exit\n"});  // after the graphics feature's 40 frames
    // The reports come after the guest's exit line, most called first (the sample's
    // features add imports of their own, so the counts are not fixed here).
    // The graphics feature's GX2Init, its clip-control setter and its 40 frames of 32 calls:
    // the scene's two clears, eleven setters and four draws of three calls each, the
    // composition's seven calls, a scan-out and a swap. The five draws' three calls lead.
    const std::string gx2_line = " distinct\ngx2 calls: 1282\n";
    expect_in_order(r.out, {"guest called exit(7)\n", "import calls: ", gx2_line});
    const size_t first = r.out.find(gx2_line) + gx2_line.size();
    const std::string top = r.out.substr(first, r.out.find('\n', first) + 1 - first);
    EXPECT_NE(top.find("200 gx2.GX2"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(EndToEnd, NormalEndLeavesStillRunningGuestThreadsAlone) {
    TempFolder tmp;
    const RunResult r =
        run(TNRX_VANTEO_BUSY_EXIT, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("guest called exit(4)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("fault"), std::string::npos) << r.err;
}

}  // namespace
