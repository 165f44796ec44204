// The run's end on SIGINT, SIGTERM and SIGHUP (Ctrl+C, `timeout` or a kill, a closed
// terminal). The end hooks that close the captures and write the saves back cannot run
// inside a signal handler, so the handler only notes the signal and wakes a thread of ours
// through a pipe; the run then ends on its usual path. Headless: the host main loop ends
// the run as an exit limit does, with 128 + the signal as the exit code; before the loop
// runs, the thread ends the process through the end hooks itself, with the same code.
// Windowed: SIGHUP is taken as the window being closed, as SDL takes SIGINT and SIGTERM.
// A second signal while the first one's end is under way ends the process at once, by
// that signal.
#pragma once

namespace tnrx::app {

enum class EndSignals { headless, windowed };

// Installs the handlers for the mode (headless: all three; windowed: SIGHUP). Once, on the
// host main thread.
void watch_end_signals(EndSignals mode);

// The signal the run is to end on, 0 while none came.
int end_signal();

// Called by the host main loop as it starts: from now on it ends the run on end_signal(),
// and the watching thread leaves the end to it.
void loop_ends_on_signals();

// "SIGINT", "SIGTERM", "SIGHUP" (else "signal").
const char* end_signal_name(int signo);

}  // namespace tnrx::app
