#include "app/main_loop/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "os/thread/guest_exit.h"
#include "platform/thread_name.h"

namespace tnrx::app {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_loop_ends{false};
// The watching thread's pipe; -1 in a windowed run, whose loops poll end_signal().
int g_wake_read = -1;
int g_wake_write = -1;

void on_end_signal(int signo) {
    const int saved_errno = errno;
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, signo)) {
        // The first signal's end is stuck somewhere: this one ends the process as it would
        // have without us. It stays blocked until the handler returns.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
    } else if (g_wake_write >= 0) {
        const char byte = 1;
        (void)!::write(g_wake_write, &byte, 1);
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
        std::printf("%s received before the game ran\n", end_signal_name(signo));
        tnrx::os::end_process(128 + signo);
    }
}

void install(int signo) {
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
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

const char* end_signal_name(int signo) {
    switch (signo) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal";
    }
}

}  // namespace tnrx::app
