// Runs one body on a number of threads and returns once all have been joined. The threads'
// stacks are kept for the next run instead of being given back to the system: giving back
// a stack that a thread used makes every core running the process drop its address
// translations, once at the thread's end and again when it is joined.
#pragma once

#include <functional>

namespace tnrx::latte {

// Runs body on up to count threads (at least one); when no thread can be started, this
// thread runs it. Returns when every thread started has been joined.
void run_on_workers(unsigned count, const std::function<void()>& body);

}  // namespace tnrx::latte
