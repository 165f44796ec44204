// The run's end on SIGINT, SIGTERM and SIGHUP (Ctrl+C, `timeout` or a kill, a closed
// terminal). The end hooks that close the captures and write the saves back cannot run
// inside a signal handler, so the handler only notes the signal and wakes a thread of ours
// through a pipe; the run then ends on its usual path. Headless: the host main loop ends
// the run as an exit limit does, with 128 + the signal as the exit code; before the loop
// runs, the thread ends the process through the end hooks itself, with the same code.
// Windowed: SIGHUP is taken as the window being closed, as SDL takes SIGINT and SIGTERM.
//
// Terminals and shells often send two signals for one event (a closed terminal: the shell's
// resend and the kernel's hangup; a wrapper forwarding the Ctrl+C the terminal also sent).
// So any further signal within kEndSignalGraceNs of the first changes nothing; one after it
// is a deliberate second request and ends the process at once, by that signal, once the
// first one's line has been told. A signal the parent set to be ignored (nohup, a background
// job of a script) stays ignored.
#pragma once

#include <cstdint>

namespace tnrx::app {

enum class EndSignals { headless, windowed };

constexpr int64_t kEndSignalGraceNs = 1'000'000'000;

// Installs the handlers for the mode (headless: all three; windowed: SIGHUP). Once, on the
// host main thread.
void watch_end_signals(EndSignals mode);

// The signal the run is to end on, 0 while none came.
int end_signal();

// Called by the host main loop as it starts: from now on it ends the run on end_signal(),
// and the watching thread leaves the end to it.
void loop_ends_on_signals();

// True for the one caller that is to print the line telling the end signal; a forced end
// prints a short one itself when nobody took it.
bool take_end_signal_line();

// "SIGINT", "SIGTERM", "SIGHUP" (else "signal").
const char* end_signal_name(int signo);

// What a further end signal does, nanoseconds after the first one.
enum class RepeatVerdict { ignored, forces_end };
RepeatVerdict repeat_verdict(int64_t since_first_ns);

}  // namespace tnrx::app
