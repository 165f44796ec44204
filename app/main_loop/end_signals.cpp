#include "app/main_loop/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "os/thread/guest_exit.h"
#include "platform/signal_safe_format.h"
#include "platform/thread_name.h"

namespace tnrx::app {

namespace {

std::atomic<int> g_signal{0};
// Monotonic time of the first signal; 0 until one came.
std::atomic<int64_t> g_first_ns{0};
std::atomic<bool> g_line_taken{false};
std::atomic<bool> g_loop_ends{false};
// The watching thread's pipe; -1 in a windowed run, whose loops poll end_signal().
int g_wake_read = -1;
int g_wake_write = -1;

// clock_gettime is async-signal-safe.
int64_t monotonic_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The first signal's end is stuck somewhere: this one ends the process as it would have
// without us. It stays blocked until the handler returns.
void force_end(int signo) {
    if (take_end_signal_line()) {
        tnrx::platform::SignalSafeLine line;
        line.text(end_signal_name(g_signal.load())).text(" received\n").write_to(STDOUT_FILENO);
    }
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

void on_end_signal(int signo) {
    const int saved_errno = errno;
    const int64_t now = monotonic_ns();
    // The time first, so that a signal racing this one on another thread never sees a
    // signal without its time.
    int64_t no_time = 0;
    g_first_ns.compare_exchange_strong(no_time, now);
    int none = 0;
    if (g_signal.compare_exchange_strong(none, signo)) {
        if (g_wake_write >= 0) {
            const char byte = 1;
            (void)!::write(g_wake_write, &byte, 1);
        }
    } else if (repeat_verdict(now - g_first_ns.load()) == RepeatVerdict::forces_end) {
        force_end(signo);
    }
    errno = saved_errno;
}

void watch() {
    set_thread_name("end signal watch");
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(g_wake_read, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const int signo = g_signal.load();
        if (signo == 0 || g_loop_ends.load()) continue;
        // No game loop yet (the shaders are being prepared, the game is starting): nothing
        // but the end hooks needs to run.
        if (take_end_signal_line()) std::printf("%s received before the game ran\n", end_signal_name(signo));
        tnrx::os::end_process(128 + signo);
    }
}

// Leaves alone a signal the parent ignored: nohup and shells' background jobs rely on it.
void install(int signo) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sa.sa_flags = SA_RESTART;
    // One handler at a time on a thread: the first signal's note is whole before a second
    // one is weighed.
    sigemptyset(&sa.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
    ::sigaction(signo, &sa, nullptr);
}

}  // namespace

void watch_end_signals(EndSignals mode) {
    if (mode == EndSignals::windowed) {
        install(SIGHUP);
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // the signals keep their default action
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_wake_read = fds[0];
    g_wake_write = fds[1];
    std::thread(watch).detach();
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) install(signo);
}

int end_signal() { return g_signal.load(); }

void loop_ends_on_signals() { g_loop_ends.store(true); }

bool take_end_signal_line() { return !g_line_taken.exchange(true); }

const char* end_signal_name(int signo) {
    switch (signo) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal";
    }
}

RepeatVerdict repeat_verdict(int64_t since_first_ns) {
    return since_first_ns < kEndSignalGraceNs ? RepeatVerdict::ignored : RepeatVerdict::forces_end;
}

}  // namespace tnrx::app
