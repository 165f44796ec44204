// Steps a faulting thread over one instruction: a fault handler calls request_single_step
// on the fault's context before resuming; after that instruction the thread traps
// (SIGTRAP) into the step handler, which is handed the trap's context. One step handler
// per process; a trap it declines gets the default action. Handlers run in signal
// context and must be async-signal-safe.
#pragma once

namespace tnrx::platform {

using StepHandler = bool (*)(void* ucontext);  // true: the trap was ours

// Installs the SIGTRAP handler (first call) and sets the step handler. Any thread.
bool set_single_step_handler(StepHandler handler);

// Sets the trap flag in a signal context: the thread traps after its next instruction.
void request_single_step(void* ucontext);

// Clears the trap flag in a signal context.
void end_single_step(void* ucontext);

}  // namespace tnrx::platform
