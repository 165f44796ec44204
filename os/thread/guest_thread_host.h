// A host thread with a large stack for guest code: g++ cannot force tail calls, so deep
// guest call chains use host stack. Like std::thread, but never terminates the process:
// a joinable HostThread is detached when destroyed.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace tnrx::os {

class HostThread {
public:
    static constexpr size_t kStackSize = size_t(64) << 20;

    HostThread() = default;
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // Starts body on a new thread with kStackSize of stack; false when the host refuses
    // (or this object already holds a thread).
    bool start(std::function<void()> body);
    bool joinable() const { return joinable_; }
    void join();    // no-op when not joinable
    void detach();  // no-op when not joinable

private:
    pthread_t handle_{};
    bool joinable_ = false;
};

}  // namespace tnrx::os
