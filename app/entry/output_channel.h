// Where stdout and stderr go. A Linux program inherits its terminal, so only a standard
// output that nobody reads is replaced (closed, invalid, /dev/null, or a socket such as the
// journal's of a desktop launch): both streams then share log.txt in the data folder.
// Called once, on the host main thread, before anything is printed.
#pragma once

#include <filesystem>

namespace tnrx::app {

// True when file descriptor 1 is open and is neither /dev/null nor a socket.
bool stdout_usable();

// The same for file descriptor 2.
bool stderr_usable();

// When stdout is not usable, sends stdout and stderr to log_file (truncated, shared
// by both, appended to, so their lines stay in order). A log that cannot be opened is
// told on stderr when stderr is usable ("log: cannot write <path>: <reason>"). Makes
// both streams unbuffered in every case. Returns true when it redirected.
bool set_up_output_channel(const std::filesystem::path& log_file);

}  // namespace tnrx::app
