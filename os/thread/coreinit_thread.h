// coreinit's thread calls: OSCreateThread, OSResumeThread, OSJoinThread, OSExitThread,
// OSCancelThread and OSGetCurrentThread, each guest thread on a host thread of its own.
#pragma once

namespace tnrx::os {

// Registers the thread handlers under "coreinit.<name>"; called before the game runs.
void register_coreinit_thread();

}  // namespace tnrx::os
