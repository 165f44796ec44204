/*
 * Checks where printf and stderr output ends up after set_up_output_channel, for different states
 * of the two descriptors. Each case forks a child that rearranges descriptors 1 and 2, calls the
 * function and prints, so the test process keeps its own streams. The parent waits, then reads the
 * log or capture file from the temporary folder. Failures inside the child travel as exit codes: 8
 * when the socket pair cannot be made, 9 when the function's result is not the expected one, which
 * is true when the log takes over and false when the streams stay.
 */
#include "app/entry/output_channel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/fixtures/temp_folder.h"

using tnrx::app::set_up_output_channel;

namespace {

// Runs body in a child whose stdout is set up by setup(); returns the child's exit code.
template <class Setup, class Body>
int run_child(Setup setup, Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        setup();
        body();
        // _exit() skips the stdio flush, so buffered text would be lost without this. It also
        // skips destructors, which keeps the child's copy of the TempFolder from acting on the
        // folder the parent still reads.
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutputChannel, ClosedStdoutSendsBothStreamsToOneTruncatedLogInOrder) {
    TempFolder tmp;
    // The old text is 52 bytes and the new output 24, so a log opened without truncation would
    // keep the last 28 old bytes and fail the comparison.
    tmp.write("log.txt", "an older run's text that is longer than the new one\n");
    const auto log = tmp / "log.txt";
    run_child([] { close(STDOUT_FILENO); },
              [&] {
                  if (!set_up_output_channel(log)) _exit(9);
                  // The lines alternate without a flush between them. If stdout were fully
                  // buffered, both "out" lines would land after the "err" lines.
                  std::printf("out 1\n");
                  std::fprintf(stderr, "err 1\n");
                  std::printf("out 2\n");
                  std::fprintf(stderr, "err 2\n");
              });
    EXPECT_EQ(tmp.read("log.txt"), "out 1\nerr 1\nout 2\nerr 2\n");
}

// A desktop launch: stdout on /dev/null or on a socket (the journal) reaches nobody.
TEST(OutputChannel, StdoutOnDevNullOrASocketSendsBothStreamsToTheLog) {
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "/dev/null");
        TempFolder tmp;
        const auto log = tmp / "log.txt";
        const int code = run_child(
            [&] {
                int fd = -1;
                if (socket) {
                    int pair[2];
                    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(8);
                    fd = pair[0];
                } else {
                    fd = open("/dev/null", O_WRONLY);
                }
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            },
            [&] {
                if (!set_up_output_channel(log)) _exit(9);
                std::printf("out\n");
                std::fprintf(stderr, "err\n");
            });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(tmp.read("log.txt"), "out\nerr\n");
    }
}

TEST(OutputChannel, ClosedStdoutAndStderrStillShareTheLog) {
    TempFolder tmp;
    const auto log = tmp / "log.txt";
    run_child(
        [] {
            // With both closed, the next open() returns the lowest free number, which is 1 if
            // stdin is open. The log's descriptor may thus already be stdout itself, and must not
            // be closed as a spare after duplication.
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        },
        [&] {
            set_up_output_channel(log);
            std::fprintf(stderr, "err\n");
            std::printf("out\n");
        });
    EXPECT_EQ(tmp.read("log.txt"), "err\nout\n");
}

TEST(OutputChannel, UsableStdoutIsLeftAloneAndNoLogIsWritten) {
    TempFolder tmp;
    const auto log = tmp / "log.txt";
    const auto captured = tmp / "captured.txt";
    const int code = run_child(
        [&] {
            const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        },
        [&] {
            if (set_up_output_channel(log)) _exit(9);
            std::printf("to the caller's file\n");
        });
    EXPECT_EQ(code, 0);
    // Even an empty log file counts as a failure here.
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(tmp.read("captured.txt"), "to the caller's file\n");
}

// A log that cannot be opened (its folder is a plain file, or a folder stands in its
// place) while stdout reaches nobody: a stderr that is read is told the path and reason,
// and the output goes on where it was; a stderr that reaches nobody either is left alone.
TEST(OutputChannel, ALogThatCannotBeOpenedIsToldOnAUsableStderr) {
    TempFolder tmp;
    tmp.write("plain", "not a folder");
    tmp.make_dir("log-folder");
    struct Case {
        std::filesystem::path log;
        std::string told;
    };
    // The reason comes from the system and the path is the one that stands in the way: the plain
    // file used as a folder in the first case, the log path itself in the second.
    const Case cases[] = {
        {tmp / "plain" / "log.txt", "log: cannot write " + (tmp / "plain").string() + ": Not a directory\n"},
        {tmp / "log-folder", "log: cannot write " + (tmp / "log-folder").string() + ": Is a directory\n"},
    };
    const auto captured = tmp / "stderr.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.string());
        for (const bool stderr_read : {true, false}) {
            const int code = run_child(
                [&] {
                    const int null = open("/dev/null", O_WRONLY);
                    dup2(null, STDOUT_FILENO);
                    const int err =
                        stderr_read ? open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
                    dup2(err, STDERR_FILENO);
                },
                [&] {
                    // False is expected whether or not stderr is read, since no log was taken over
                    // in either case.
                    if (set_up_output_channel(c.log)) _exit(9);
                });
            EXPECT_EQ(code, 0);
            // In the unread pass stderr goes to /dev/null and stderr.txt still holds the text of
            // the pass before, so there is nothing to compare.
            if (stderr_read) {
                EXPECT_EQ(tmp.read("stderr.txt"), c.told);
            }
        }
    }
    // The failed attempts must leave what stood in the way untouched: the file keeps its text and
    // the folder gains no entry.
    EXPECT_EQ(tmp.read("plain"), "not a folder");
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "log-folder"));
}

}  // namespace
