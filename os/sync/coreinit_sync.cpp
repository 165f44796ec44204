// Shadow registries and the registration of the synchronisation handlers.
#include "os/sync/coreinit_sync.h"

#include "os/sync/coreinit_sync_shadows.h"

namespace tnrx::os {

namespace sync_detail {

// One registry per kind of object, each looked up by guest address, so a mutex and an event at the
// same address have separate shadows.
constinit ModuleState<SyncShadows> sync_shadows;

MutexShadow* mutex_shadow(uint32_t address) { return sync_shadows.get().mutexes.get(address); }

std::condition_variable_any* cond_shadow(uint32_t address) { return sync_shadows.get().conds.get(address); }

// The shadow comes back unlocked; callers take its mutex before touching its fields.
EventShadow* event_shadow(uint32_t address) { return sync_shadows.get().events.get(address); }

SemaphoreShadow* semaphore_shadow(uint32_t address) { return sync_shadows.get().semaphores.get(address); }

MessageQueueShadow* queue_shadow(uint32_t address) { return sync_shadows.get().queues.get(address); }

}  // namespace sync_detail

// Each group registers its own table of handlers.
void register_coreinit_sync() {
    sync_detail::register_mutex_handlers();
    sync_detail::register_event_handlers();
    sync_detail::register_semaphore_handlers();
    sync_detail::register_queue_handlers();
}

}  // namespace tnrx::os
