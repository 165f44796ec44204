// The exception that carries a guest's exit code out of guest code, and the catcher that
// every host thread entering guest code outside guest_thread_main (alarm, audio) uses.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tnrx::os {

// Thrown by value by exit/_Exit (code = r3) and OSPanic (-1); unwinds guest code to the
// frame that runs the thread. Created guest threads end the process with the code; the
// guest main thread's runner takes it as the process's exit code.
struct GuestExit {
    int32_t code;
};

// Runs the process-end hooks, flushes stdout and stderr and ends the process at once with
// code: no destructors, exit handlers or thread joins run. Any thread.
[[noreturn]] void end_process(int code);

// Adds a hook that end_process runs first (in the order added), for data that must reach
// the disk before the process ends (open save files). A hook never waits long for a lock
// another thread may hold. Up to 8 hooks; adding one twice adds it once.
void add_process_end_hook(void (*hook)());

// Throws the thread-exit exception with value; only guest_thread_main and
// run_guest_code catch it. Used by OSExitThread.
[[noreturn]] void exit_guest_thread(uint32_t value);

// Runs body(arg) at the outermost guest entry of a host thread that guest_thread_main
// does not run. GuestExit ends the process as on a created guest thread ("guest thread
// %08X called exit(%d)", _Exit with the code); a thread exit ends only this guest call
// (reported on stderr) and run_guest_code returns. Never use it nested inside a guest
// thread's call chain: it would stop the exceptions short of their real catcher.
void run_guest_code(void (*body)(void*), void* arg);

template <class F>
void run_guest_code(F&& body) {
    run_guest_code([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); },
                   static_cast<void*>(&body));
}

}  // namespace tnrx::os
