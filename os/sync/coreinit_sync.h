// coreinit synchronisation objects: mutexes, condition variables, events, semaphores and
// message queues, each kept in a host shadow found by the guest structure's address.
#pragma once

namespace tnrx::os {

// Registers the synchronisation handlers under "coreinit."; call before the game runs.
void register_coreinit_sync();

}  // namespace tnrx::os
