// The owner of one module's state: a plain record built on first use (thread-safe) and
// kept until the process ends, never destroyed, since guest threads may still use it while
// the process ends. The module reaches its record through get(); a test calls renew() to
// start from the record as a new process builds it.
//
// An owner is constant-initialised (declare it constinit at namespace scope), so it can be
// used from any static initialiser. renew() destroys the record and builds it again at the
// same address: it must not run while another thread uses the module, nor from the
// record's own destructor; the record must have no const or reference members.
#pragma once

#include <atomic>
#include <mutex>
#include <new>

template <class T>
class ModuleState {
public:
    constexpr ModuleState() = default;
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    T& get() {
        if (T* record = record_.load(std::memory_order_acquire)) return *record;
        std::lock_guard<std::mutex> lock(mutex_);
        T* record = record_.load(std::memory_order_relaxed);
        if (!record) {
            record = new T;
            record_.store(record, std::memory_order_release);
        }
        return *record;
    }

    // The record when it has been built, else null; builds nothing (async-signal-safe).
    T* find() const { return record_.load(std::memory_order_acquire); }

    // noexcept: a record whose building throws (out of memory) leaves no record to go on with.
    void renew() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        T* record = record_.load(std::memory_order_relaxed);
        if (!record) return;
        // Destroyed and built again in its place: references into it stay good, and what
        // its members' destructors call of the module still finds it.
        record->~T();
        new (record) T;
    }

private:
    std::atomic<T*> record_{nullptr};
    std::mutex mutex_;
};
