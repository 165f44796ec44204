// The guest fault handler: resumes the first access to a memory-watched range after
// reporting it; every other access violation is reported and ends the process with 3.
// Runs on the faulting thread inside the fault dispatcher; installed by
// install_guest_fault_handler (runtime/memory/guest_memory.h).
#pragma once

#include "platform/fault_dispatch.h"

namespace tnrx {

tnrx::platform::FaultAction guest_fault_handler(const tnrx::platform::FaultInfo& fault);

}  // namespace tnrx
