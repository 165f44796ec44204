// A refusal at start, before any window is open, said in a window of its own where nobody
// reads the output: a desktop launch sends it to the journal, and log.txt would lie in the
// very data folder that cannot be used. Host main thread.
#pragma once

#include <string>

namespace tnrx::app {

// Shows `text` in a message box and waits for it to be closed. Does nothing when standard
// output or standard error has a reader (the line printed there is enough) or when no
// display can be had.
void show_refusal_window(const std::string& text);

}  // namespace tnrx::app
