// The whole-process sampling profiler (TNRX_PROFILE): a sampler thread samples every
// other thread's call stack about a thousand times a second; print_profile stops it and
// prints self, inclusive and wait tables per thread. Host main thread for all three.
#pragma once

namespace tnrx::app {

// Starts the sampler unless TNRX_PROFILE is absent, empty or begins with "0", or it
// already runs; prints "profiler: sampling all threads (~1 kHz)".
void start_profiler();

// Whether the sampler runs. Any thread.
bool profiler_active();

// Stops and joins the sampler and prints the report; nothing when it was not running.
void print_profile();

}  // namespace tnrx::app
