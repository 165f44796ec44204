/*
 * Runs a std::function on a pthread with an enlarged stack, handing it over in a heap block that
 * start creates and the new thread frees. The joinable_ flag ensures one successful start is
 * matched by at most one join or detach.
 */
#include "os/thread/guest_thread_host.h"

#include <memory>
#include <utility>

namespace tnrx::os {
namespace {

struct StartBlock {
    std::function<void()> body;
};

void* host_thread_entry(void* p) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
    block->body();
    return nullptr;
}

}  // namespace

HostThread::~HostThread() { detach(); }

bool HostThread::start(std::function<void()> body) {
    if (joinable_) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kStackSize);
    auto* block = new StartBlock{std::move(body)};
    const int rc = pthread_create(&handle_, &attr, host_thread_entry, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // The thread never ran, so ownership of the block is still here.
        delete block;
        return false;
    }
    joinable_ = true;
    return true;
}

void HostThread::join() {
    if (!joinable_) return;
    pthread_join(handle_, nullptr);
    joinable_ = false;
}

void HostThread::detach() {
    if (!joinable_) return;
    pthread_detach(handle_);
    joinable_ = false;
}

}  // namespace tnrx::os
