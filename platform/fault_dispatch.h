// One process-wide SIGSEGV/SIGBUS dispatcher. Handlers run in order on the faulting
// thread (on its alternate signal stack when it has one) and must be async-signal-safe.
// A handler resumes the faulting instruction by returning Resume; when every handler
// passes, the signal's default action ends the process. A signal another process sent
// reaches no handler: one line on stderr names the sender, and the signal's default action
// ends the process.
#pragma once

#include <csignal>
#include <cstdint>

namespace tnrx::platform {

struct FaultInfo {
    int signo;            // SIGSEGV or SIGBUS
    const void* address;  // faulting data address
    bool is_write;        // from the x86-64 page-fault error code
    uintptr_t pc;         // faulting instruction
    siginfo_t* info;
    void* ucontext;  // ucontext_t* of the faulting thread
};

enum class FaultAction { Continue, Resume };
using FaultHandler = FaultAction (*)(const FaultInfo&);

// Installs the dispatcher (once) and adds handler: first = in front of every handler
// added before, else behind them. Adding a handler twice keeps the first place. Any
// thread; false when the table is full.
bool add_fault_handler(FaultHandler handler, bool first);

// Gives the calling thread an alternate signal stack so that faults caused by a full
// host stack still reach the handlers; freed when the thread ends. Idempotent per thread.
bool install_fault_stack();

}  // namespace tnrx::platform
