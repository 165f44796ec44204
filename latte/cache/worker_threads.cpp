// Worker threads on stacks of our own, kept between runs (see the header for why).
#include "latte/cache/worker_threads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

namespace tnrx::latte {
namespace {

// More stacks than this are given back when their threads end.
constexpr std::size_t kMaxKeptStacks = 64;

std::size_t page_bytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The size a thread's stack has by default, so that workers get what they had before.
std::size_t stack_bytes() {
    static const std::size_t bytes = [] {
        std::size_t size = std::size_t{8} << 20;
        pthread_attr_t attr;
        if (::pthread_getattr_default_np(&attr) == 0) {
            ::pthread_attr_getstacksize(&attr, &size);
            ::pthread_attr_destroy(&attr);
        }
        const std::size_t page = page_bytes();
        return (size + page - 1) / page * page;
    }();
    return bytes;
}

// A stack with an inaccessible page below it, so that running off its end faults.
struct Stack {
    void* mapping = nullptr;
    void* base() const { return static_cast<char*>(mapping) + page_bytes(); }
};

std::mutex g_stacks_mutex;
std::vector<Stack> g_kept_stacks;

bool take_stack(Stack& stack) {
    {
        std::lock_guard<std::mutex> lock(g_stacks_mutex);
        if (!g_kept_stacks.empty()) {
            stack = g_kept_stacks.back();
            g_kept_stacks.pop_back();
            return true;
        }
    }
    const std::size_t guard = page_bytes();
    void* m = ::mmap(nullptr, guard + stack_bytes(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (m == MAP_FAILED) return false;
    if (::mprotect(m, guard, PROT_NONE) != 0) {
        ::munmap(m, guard + stack_bytes());
        return false;
    }
    stack.mapping = m;
    return true;
}

void give_stack(const Stack& stack) {
    {
        std::lock_guard<std::mutex> lock(g_stacks_mutex);
        if (g_kept_stacks.size() < kMaxKeptStacks) {
            g_kept_stacks.push_back(stack);
            return;
        }
    }
    ::munmap(stack.mapping, page_bytes() + stack_bytes());
}

void* run_body(void* body) noexcept {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

struct Worker {
    pthread_t thread;
    Stack stack;
};

// Joins every thread it holds, also when the caller leaves by an exception.
struct Workers {
    std::vector<Worker> started;
    ~Workers() {
        for (const Worker& w : started) {
            ::pthread_join(w.thread, nullptr);
            give_stack(w.stack);
        }
    }
};

bool start(const std::function<void()>& body, Workers& workers) {
    Worker w;
    if (!take_stack(w.stack)) return false;
    pthread_attr_t attr;
    int rc = ::pthread_attr_init(&attr);
    if (rc == 0) {
        rc = ::pthread_attr_setstack(&attr, w.stack.base(), stack_bytes());
        if (rc == 0)
            rc = ::pthread_create(&w.thread, &attr, run_body, const_cast<std::function<void()>*>(&body));
        ::pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        give_stack(w.stack);
        return false;
    }
    workers.started.push_back(w);  // room was reserved
    return true;
}

}  // namespace

void run_on_workers(unsigned count, const std::function<void()>& body) {
    Workers workers;
    const unsigned n = std::max(1u, count);
    workers.started.reserve(n);
    for (unsigned k = 0; k < n; ++k)
        if (!start(body, workers)) break;  // go on with the workers already started
    if (workers.started.empty()) body();
}

}  // namespace tnrx::latte
