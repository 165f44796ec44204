// The owner of one module's state, the one form in which a module keeps what it holds
// between calls: a plain record, one per process, built on first use (thread-safe) and
// never destroyed, since guest threads may still use it while the process ends. Declare
// the owner constinit at namespace scope in the module's own folder (so it can be used
// from any static initialiser); the module reaches its record through get().
//
// Renewal, for a test that starts from the record as a new process builds it: renew()
// builds a new record and makes it the one that get() returns. The record before it is
// kept as it was, never destroyed or changed, because a thread that an earlier test left
// running (a guest thread still blocked in a wait, the alarm thread, a handler call not
// yet returned) may still hold it: such a thread goes on in the old record without a
// dangling reference or a race with the new one. Hence a module takes its record once
// per operation (once per handler call, once for a thread's whole life) and works on that
// reference, instead of calling get() again midway. renew() may run on any thread at any
// time; it must not run from the record's own constructor.
#pragma once

#include <atomic>
#include <mutex>

namespace tnrx {

template <class T>
class ModuleState {
public:
    constexpr ModuleState() = default;
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    T& get() {
        if (Node* node = current_.load(std::memory_order_acquire)) return node->record;
        std::lock_guard<std::mutex> lock(mutex_);
        Node* node = current_.load(std::memory_order_relaxed);
        if (!node) {
            node = new Node(nullptr);
            current_.store(node, std::memory_order_release);
        }
        return node->record;
    }

    // The record when it has been built, else null; builds nothing (async-signal-safe).
    T* find() const {
        Node* node = current_.load(std::memory_order_acquire);
        return node ? &node->record : nullptr;
    }

    // noexcept: a record whose building throws (out of memory) leaves no record to go on with.
    void renew() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        Node* old = current_.load(std::memory_order_relaxed);
        if (!old) return;  // nothing built yet: the first get() builds a new one anyway
        current_.store(new Node(old), std::memory_order_release);
    }

private:
    struct Node {
        explicit Node(Node* before) : older(before) {}
        Node* older;  // the records renewed away stay reachable, never freed
        T record;
    };
    std::atomic<Node*> current_{nullptr};
    std::mutex mutex_;
};

}  // namespace tnrx
