/*
 * Keeps the program running when a reader of its output goes away, and reports the loss. A stream
 * counts as gone when its error flag is set and a poll of its descriptor then shows an error.
 */
#include "platform/gone_reader.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tnrx::platform {

namespace {

void on_broken_pipe(int) {}

// A write end whose pipe lost its last reader polls as an error.
bool reader_gone(std::FILE* stream, int fd) {
    if (!std::ferror(stream)) return false;
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

void tell_once(std::atomic<bool>& told, std::FILE* gone, int gone_fd, const char* name, std::FILE* other) {
    // The exchange comes last, so that only a gone reader sets the flag and just one of several
    // threads prints.
    if (told.load() || !reader_gone(gone, gone_fd) || told.exchange(true)) return;
    std::fprintf(other, "output: the reader of %s has gone; the rest of it is dropped\n", name);
    std::fflush(other);
}

}  // namespace

void survive_gone_readers() {
    struct sigaction sa {};
    sa.sa_handler = on_broken_pipe;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
    std::atexit(flush_and_tell_gone_readers);
}

void tell_gone_readers() {
    static std::atomic<bool> told_stdout{false};
    static std::atomic<bool> told_stderr{false};
    tell_once(told_stdout, stdout, STDOUT_FILENO, "stdout", stderr);
    tell_once(told_stderr, stderr, STDERR_FILENO, "stderr", stdout);
}

void flush_and_tell_gone_readers() {
    // Flushed first, so that a write failing here sets the error flag before the check reads it.
    std::fflush(stdout);
    std::fflush(stderr);
    tell_gone_readers();
}

}  // namespace tnrx::platform
