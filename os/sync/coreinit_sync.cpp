// Shadow registries and the registration of the synchronisation handlers.
#include "os/sync/coreinit_sync.h"

#include "os/sync/coreinit_sync_shadows.h"

namespace tnrx::os {

namespace sync_detail {

// Function-local statics: built on first use, from any thread.
MutexShadow* mutex_shadow(uint32_t address) {
    static ShadowRegistry<MutexShadow> registry;
    return registry.get(address);
}

std::condition_variable_any* cond_shadow(uint32_t address) {
    static ShadowRegistry<std::condition_variable_any> registry;
    return registry.get(address);
}

EventShadow* event_shadow(uint32_t address) {
    static ShadowRegistry<EventShadow> registry;
    return registry.get(address);
}

SemaphoreShadow* semaphore_shadow(uint32_t address) {
    static ShadowRegistry<SemaphoreShadow> registry;
    return registry.get(address);
}

MessageQueueShadow* queue_shadow(uint32_t address) {
    static ShadowRegistry<MessageQueueShadow> registry;
    return registry.get(address);
}

}  // namespace sync_detail

void register_coreinit_sync() {
    sync_detail::register_mutex_handlers();
    sync_detail::register_event_handlers();
    sync_detail::register_semaphore_handlers();
    sync_detail::register_queue_handlers();
}

}  // namespace tnrx::os
