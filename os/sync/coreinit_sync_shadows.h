// Host shadows of guest synchronisation objects and their registries: get-or-create by
// guest address, never removed, so a returned pointer stays valid for the whole run (also
// across a renewal, which keeps the old registries, runtime/hle/module_state.h).
// Registry mutexes are held only for the lookup, never across a wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "os/common/hle_trivial.h"
#include "runtime/guest_context.h"
#include "runtime/hle/module_state.h"

namespace tnrx::os::sync_detail {

// A recursive guest mutex that knows its owner and depth, so that an unlock by a thread
// that does not hold it can be refused instead of corrupting the lock.
class MutexShadow {
public:
    void lock();
    bool try_lock();
    // False (and nothing changes) when the calling thread does not hold the mutex.
    bool unlock();
    bool held_by_caller() const { return owner_.load() == std::this_thread::get_id(); }

    // For condition waits: releases every level the caller holds and returns the depth;
    // relock(depth) takes it back to that depth. Caller must hold the mutex.
    uint32_t release_all();
    void relock(uint32_t depth);

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0;  // written only by the owner while it holds mutex_
};

// An auto-reset event hands each signal that finds a thread waiting straight to one waiter
// (`handed`), so that signals arriving before the woken threads run are not merged into one.
struct EventShadow {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    bool auto_reset = false;
    uint32_t waiting = 0;  // threads in a wait that have not taken a signal yet
    uint32_t handed = 0;   // signals handed to waiters and not yet taken
};

struct SemaphoreShadow {
    std::mutex mutex;
    std::condition_variable cv;
    int32_t count = 0;
};

struct Message {
    uint32_t words[4];  // host byte order
};

struct MessageQueueShadow {
    std::mutex mutex;
    std::condition_variable cv;  // shared by senders and receivers: every change wakes all
    std::deque<Message> fifo;
    uint32_t capacity = 0;
};

template <class T>
class ShadowRegistry {
public:
    T* get(uint32_t address) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::unique_ptr<T>& slot = shadows_[address];
        if (!slot) slot = std::make_unique<T>();
        return slot.get();
    }

private:
    std::mutex mutex_;
    std::unordered_map<uint32_t, std::unique_ptr<T>> shadows_;
};

// One registry per kind of shadow.
struct SyncShadows {
    ShadowRegistry<MutexShadow> mutexes;
    ShadowRegistry<std::condition_variable_any> conds;
    ShadowRegistry<EventShadow> events;
    ShadowRegistry<SemaphoreShadow> semaphores;
    ShadowRegistry<MessageQueueShadow> queues;
};
extern constinit ModuleState<SyncShadows> sync_shadows;

MutexShadow* mutex_shadow(uint32_t address);
std::condition_variable_any* cond_shadow(uint32_t address);
EventShadow* event_shadow(uint32_t address);
SemaphoreShadow* semaphore_shadow(uint32_t address);
MessageQueueShadow* queue_shadow(uint32_t address);

// Writes the four tag characters at the guest object; an object whose tag would pass 4 GB
// ends the process as a guest memory fault.
inline void write_tag(uint8_t* mem, const char* call, uint32_t address, const char tag[4]) {
    require_guest_range(call, address, 4);
    std::memcpy(mem + address, tag, 4);
}

void register_mutex_handlers();
void register_event_handlers();
void register_semaphore_handlers();
void register_queue_handlers();

}  // namespace tnrx::os::sync_detail
