/*
 * Keeps full thread names in a map from kernel thread id to name, under one mutex. Naming a thread
 * fills its map entry and arms a thread-local object, whose destructor erases that entry again.
 * Lookups take the same mutex.
 */
#include "platform/thread_name.h"

#include <map>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace tnrx::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<pid_t, std::string> names;
};

Registry& registry() {
    // Never destroyed: threads may end during static destruction.
    static Registry* r = new Registry;
    return *r;
}

// Drops the calling thread's entry when it ends (its id may be reused).
struct Entry {
    pid_t tid = 0;
    ~Entry() {
        if (!tid) return;
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.names.erase(tid);
    }
};

thread_local Entry t_entry;

}  // namespace

pid_t current_thread_id() { return ::gettid(); }

std::string thread_name_of(pid_t tid) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.names.find(tid);
    // Copied before the lock is released, as the named thread may end and erase its entry right
    // after.
    return it == r.names.end() ? std::string() : it->second;
}

}  // namespace tnrx::platform

void set_thread_name(std::string_view name, std::string_view short_name) {
    using namespace tnrx::platform;
    const pid_t tid = current_thread_id();
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.names[tid] = std::string(name);
    }
    t_entry.tid = tid;
    // Linux allows 16 bytes with the NUL, and pthread_setname_np refuses a longer name instead of
    // cutting it.
    std::string shortname((short_name.empty() ? name : short_name).substr(0, 15));
    pthread_setname_np(pthread_self(), shortname.c_str());
}
