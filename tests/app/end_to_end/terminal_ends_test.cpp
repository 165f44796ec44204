// The ends that terminals and shells really make, on a headless run capturing the sample's
// sound: a closed terminal (two SIGHUPs), signals back to back, a signal repeated by a
// wrapper, nohup and ignored signals, and a reader of the output that goes away. Each one
// ends the run on its usual path: the line, a whole WAV, the exit code of its own end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/end_to_end/signal_capture.h"
#include "tests/fixtures/child_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

using namespace signal_capture;
using namespace std::chrono_literals;

std::vector<std::string> headless_run(const TempFolder& tmp) {
    return {TNRX_VANTEO, "--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP};
}

// A headless run of the sample capturing into capture.
ChildSetup capture_run(const TempFolder& tmp, const Capture& capture) {
    ChildSetup setup;
    setup.argv = headless_run(tmp);
    setup.env = capture.env();
    return setup;
}

// A capture run whose stdout is the write end of a new pipe (closed on exec, as the read
// end that `reader` gets); -1 in both on failure.
ChildSetup piped_capture_run(const TempFolder& tmp, const Capture& capture, int& reader) {
    ChildSetup setup = capture_run(tmp, capture);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    reader = fds[0];
    setup.out = fds[1];
    return setup;
}

// A file in tmp for a child's stream.
int stream_file(const TempFolder& tmp, const std::string& name) {
    return ::open((tmp / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::string read_wav(const TempFolder& tmp, const Capture& capture) {
    return tmp.read(capture.wav.lexically_relative(tmp.path()));
}

// Starts setup, a run of the capture, with its streams in <name>.out and <name>.err, and waits
// for the capture's first flush.
pid_t start_mid_capture(const TempFolder& tmp, const Capture& capture, const std::string& name,
                        ChildSetup setup) {
    setup.out = stream_file(tmp, name + ".out");
    setup.err = stream_file(tmp, name + ".err");
    const pid_t pid = start_child(setup);
    ::close(setup.out);
    ::close(setup.err);
    EXPECT_TRUE(pid > 0 && wait_until([&] { return capture.flushed(); }))
        << name << ": the capture did not start";
    return pid;
}

// The stdout of the run, whose stderr must hold no sanitizer report.
std::string output_of(const TempFolder& tmp, const std::string& name) {
    expect_no_sanitizer_report(TNRX_VANTEO, tmp.read(name + ".err"));
    return tmp.read(name + ".out");
}

// Signals sent while the run is stopped arrive together when it goes on, each on whichever
// thread takes it: no scheduling gap between them, and no telling which comes first.
void send_together(pid_t pid, std::initializer_list<int> signals) {
    ::kill(pid, SIGSTOP);
    // Stopped for sure before the signals queue up.
    ASSERT_TRUE(wait_until([pid] {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG | WUNTRACED) == pid && WIFSTOPPED(status);
    }));
    for (const int s : signals) ::kill(pid, s);
    ::kill(pid, SIGCONT);
}

// The end signal whose line out holds (0 for none, -1 for more than one).
int told_signal(const std::string& out) {
    int told = 0;
    for (const auto& [s, name] : {std::pair{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
        if (out.find(std::string(name) + " received after ") == std::string::npos) continue;
        told = told == 0 ? s : -1;
    }
    return told;
}

// Reads what reaches fd until text shows up (or limit), appending it to seen.
bool read_until(int fd, const std::string& text, std::string& seen, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        char buf[4096];
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got <= 0) return false;
        seen.append(buf, size_t(got));
    }
    return true;
}

// Closing a terminal makes the interactive shell resend SIGHUP to its job while the kernel
// sends its own for the hangup: the run ends once, with its line and the WAV whole; a
// windowed run takes it as its window closing. A shell between the terminal's shell and the
// program keeps the exit code (it survives the hangup by a trap, which the program does not
// inherit).
TEST(TerminalEnds, AClosedTerminalEndsTheRunOnceWithItsLine) {
    XvfbDisplay xvfb{"1280x720x24"};
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    TempFolder tmp;
    const struct {
        const char* name;
        const char* mode;
        const char* code;
        const char* line;
    } cases[] = {{"headless", "--headless", "129\n", "SIGHUP received after "},
                 {"windowed", "--play", "0\n", "window closed after "}};
    for (const auto& c : cases) {
        const Capture capture(tmp, c.name);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        ChildSetup shell;
        shell.argv = {"bash", "--norc", "--noprofile", "-i"};
        shell.env = capture.env();
        shell.in = shell.out = shell.err = slave;
        shell.new_session = true;  // the pty becomes the shell's controlling terminal
        const pid_t bash = start_child(shell);
        ::close(slave);
        ASSERT_GT(bash, 0);
        const std::string name = c.name;
        std::string command =
            "sh -c 'trap : HUP; \"$@\" >" + name + ".out 2>" + name + ".err; echo $? >" + name + ".code' sh";
        std::vector<std::string> args = headless_run(tmp);
        args[1] = c.mode;
        for (const std::string& a : args) command += " '" + a + "'";
        command = "cd '" + tmp.path().string() + "' && " + command + "\n";
        ASSERT_EQ(::write(master, command.data(), command.size()), ssize_t(command.size()));
        // The terminal's output is read so the shell never waits on it.
        const bool flushed = wait_until([&] {
            char buf[4096];
            pollfd p{master, POLLIN, 0};
            while (::poll(&p, 1, 0) == 1 && ::read(master, buf, sizeof buf) > 0) {
            }
            return capture.flushed();
        });
        ::close(master);
        EXPECT_TRUE(flushed) << name << ": the capture did not start";
        EXPECT_NE(wait_child(bash), -1);
        const fs::path code = tmp / (name + ".code");
        ASSERT_TRUE(wait_until([&] { return fs::exists(code) && fs::file_size(code) > 0; }, 60s)) << name;
        const std::string out = output_of(tmp, name);
        EXPECT_EQ(tmp.read(name + ".code"), c.code) << name << "\n" << out << tmp.read(name + ".err");
        EXPECT_NE(out.find(c.line), std::string::npos) << name << "\n" << out;
        expect_whole_wav(read_wav(tmp, capture), name);
    }
}

// Two end signals at once (kill -HUP; kill -TERM, a wrapper forwarding the Ctrl+C the
// terminal also sent): the first one ends the run as it alone would have, with its line.
TEST(TerminalEnds, SignalsBackToBackEndTheRunByTheFirst) {
    TempFolder tmp;
    const struct {
        const char* name;
        std::initializer_list<int> signals;
    } cases[] = {{"hup_term", {SIGHUP, SIGTERM}},
                 {"int_term", {SIGINT, SIGTERM}},
                 {"hup_int_term", {SIGHUP, SIGINT, SIGTERM}}};
    for (const auto& c : cases) {
        const Capture capture(tmp, c.name);
        ChildSetup setup = capture_run(tmp, capture);
        const pid_t pid = start_mid_capture(tmp, capture, c.name, setup);
        ASSERT_GT(pid, 0);
        send_together(pid, c.signals);
        const int code = wait_child(pid);
        const std::string out = output_of(tmp, c.name);
        const int told = told_signal(out);
        EXPECT_NE(std::find(c.signals.begin(), c.signals.end(), told), c.signals.end()) << c.name << "\n"
                                                                                        << out;
        EXPECT_EQ(code, 128 + told) << c.name << ": the end of the signal told";
        expect_whole_wav(read_wav(tmp, capture), c.name);
    }
}

// An end that is stuck (here: a guest memory search printing into a pipe nobody reads any
// more) takes a deliberate second signal after about a second as the user's "now": the
// process ends by it. Signals that come with the first one change nothing.
TEST(TerminalEnds, ALaterSecondSignalForcesAStuckEndAfterTheFirstLine) {
    TempFolder tmp;
    const Capture capture(tmp, "stuck");
    int reader = -1;
    ChildSetup setup = piped_capture_run(tmp, capture, reader);
    ASSERT_GE(reader, 0);
    setup.env["TNRX_PEEK"] = "0";  // every zero word of guest memory: far more than a pipe holds
    setup.err = stream_file(tmp, "err.txt");
    const pid_t pid = start_child(setup);
    ::close(setup.out);
    ::close(setup.err);
    ASSERT_GT(pid, 0);
    std::string seen;
    EXPECT_TRUE(read_until(reader, "calling __rpx_start", seen));
    EXPECT_TRUE(wait_until([&] { return capture.flushed(); }));
    send_together(pid, {SIGHUP, SIGINT, SIGTERM});
    EXPECT_TRUE(read_until(reader, " received after ", seen)) << seen;
    EXPECT_GT(told_signal(seen), 0) << seen;
    // From here on nobody reads: the end is stuck in the search, past the grace time.
    std::this_thread::sleep_for(1500ms);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the signals with the first one ended the run";
    ::kill(pid, SIGHUP);
    EXPECT_EQ(wait_child(pid), 128 + SIGHUP);
    ::close(reader);
    expect_no_sanitizer_report(TNRX_VANTEO, tmp.read("err.txt"));
}

// nohup and a shell's background job leave the signal ignored for the program: the run
// goes on to its own end (the sample exits with 7), headless and windowed.
TEST(TerminalEnds, ASignalTheParentIgnoredStaysIgnored) {
    TempFolder tmp;
    XvfbDisplay xvfb{"1280x720x24"};
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    const struct {
        const char* name;
        bool nohup;
        bool windowed;
        int signo;
    } cases[] = {{"nohup", true, false, SIGHUP},
                 {"ignored_int", false, false, SIGINT},
                 {"ignored_term", false, false, SIGTERM},
                 {"windowed_hup", false, true, SIGHUP},
                 {"windowed_int", false, true, SIGINT}};
    for (const auto& c : cases) {
        const Capture capture(tmp, c.name);
        ChildSetup setup = capture_run(tmp, capture);
        if (c.windowed) setup.argv[1] = "--play";
        if (c.nohup) setup.argv.insert(setup.argv.begin(), "nohup");
        else setup.ignored = {c.signo};
        setup.env["TNRX_FPS"] = "20";  // the run's own end comes sooner; the signal lands well before
        const pid_t pid = start_mid_capture(tmp, capture, c.name, setup);
        ASSERT_GT(pid, 0);
        ::kill(pid, c.signo);
        EXPECT_EQ(wait_child(pid), 7) << c.name;
        const std::string out = output_of(tmp, c.name);
        EXPECT_NE(out.find("[OSReport] sample: exiting with 7\n"), std::string::npos) << c.name << "\n"
                                                                                      << out;
        EXPECT_EQ(out.find(" received"), std::string::npos) << c.name << "\n" << out;
        expect_whole_wav(read_wav(tmp, capture), c.name);
    }
}

// Ctrl+C on `vanteo --headless 2>&1 | tee log`: the terminal sends SIGINT to the whole
// pipeline, so tee goes while the run still has its end to tell. The run's end is its own.
TEST(TerminalEnds, CtrlCToATeePipelineEndsTheRunWith130) {
    TempFolder tmp;
    const Capture capture(tmp, "tee");
    int reader = -1;
    ChildSetup program = piped_capture_run(tmp, capture, reader);
    ASSERT_GE(reader, 0);
    program.err = program.out;
    program.group = 0;
    const pid_t pid = start_child(program);
    ASSERT_GT(pid, 0);
    ChildSetup tee;
    tee.argv = {"tee", (tmp / "log").string()};
    tee.in = reader;
    tee.out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    tee.group = pid;
    const pid_t tee_pid = start_child(tee);
    ::close(reader);
    ::close(program.out);
    ::close(tee.out);
    ASSERT_GT(tee_pid, 0);
    const bool flushed = wait_until([&] { return capture.flushed(); });
    ::kill(-pid, SIGINT);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(wait_child(tee_pid), 130);
    EXPECT_EQ(wait_child(pid), 130) << tmp.read("log");
    expect_whole_wav(read_wav(tmp, capture), "tee");
}

// `| head -n 1`: the reader goes after the first line; the run goes on to its own end and
// says once, on stderr, that the rest of its output was dropped.
TEST(TerminalEnds, AReaderThatGoesMidRunLeavesTheRunToItsOwnEnd) {
    TempFolder tmp;
    const Capture capture(tmp, "head");
    int reader = -1;
    ChildSetup program = piped_capture_run(tmp, capture, reader);
    ASSERT_GE(reader, 0);
    program.err = stream_file(tmp, "err.txt");
    const pid_t pid = start_child(program);
    ChildSetup head;
    head.argv = {"head", "-n", "1"};
    head.in = reader;
    head.out = stream_file(tmp, "head.txt");
    const pid_t head_pid = start_child(head);
    ::close(reader);
    ::close(program.out);
    ::close(program.err);
    ::close(head.out);
    ASSERT_GT(pid, 0);
    ASSERT_GT(head_pid, 0);
    EXPECT_EQ(wait_child(head_pid), 0);
    EXPECT_EQ(wait_child(pid), 7);
    const std::string err = tmp.read("err.txt");
    EXPECT_EQ(err.find("output: the reader of stdout has gone; the rest of it is dropped\n"),
              err.rfind("output: the reader of stdout has gone"))
        << "told once";
    EXPECT_NE(err.find("output: the reader of stdout has gone; the rest of it is dropped\n"),
              std::string::npos)
        << err;
    expect_no_sanitizer_report(TNRX_VANTEO, err);
    EXPECT_EQ(tmp.read("head.txt").find('\n'), tmp.read("head.txt").size() - 1) << "one line";
    expect_whole_wav(read_wav(tmp, capture), "head");
}

}  // namespace
