// Guest message queues ("mSgQ"): 16-byte messages kept on the host, FIFO order.
#include "os/sync/coreinit_sync_shadows.h"
#include "os/thread/guest_thread.h"

namespace tnrx::os::sync_detail {

namespace {

constexpr char kQueueTag[4] = {'m', 'S', 'g', 'Q'};
constexpr uint32_t kBlock = 1;  // the only flag read
constexpr uint32_t kMessageSize = 16;

// The guest's message array is not used: messages live in the host deque, and capacity alone
// limits how many.
void OSInitMessageQueue(uint8_t* mem, uint32_t queue, uint32_t /*messages*/, uint32_t capacity) {
    MessageQueueShadow* q = queue_shadow(queue);
    {
        std::lock_guard<std::mutex> guard(q->mutex);
        // Swapping with an empty deque drops messages left from an earlier use of the address.
        std::deque<Message>().swap(q->fifo);
        q->capacity = capacity;
    }
    write_tag(mem, "OSInitMessageQueue", queue, kQueueTag);
}

bool OSSendMessage(uint8_t* mem, CallSite site, uint32_t queue, uint32_t source, uint32_t flags) {
    require_guest_range("OSSendMessage", source, kMessageSize);
    Message message;
    std::memcpy(message.words, mem + source, kMessageSize);
    // Words are kept byte-swapped and swapped back on receipt, so the receiver gets the same 16
    // bytes that were sent.
    for (uint32_t& w : message.words) w = __builtin_bswap32(w);

    MessageQueueShadow* q = queue_shadow(queue);
    {
        std::unique_lock<std::mutex> lock(q->mutex);
        // A full queue fails at once without kBlock. With capacity 0 the queue always counts as
        // full.
        if (q->fifo.size() >= q->capacity) {
            if (!(flags & kBlock)) return false;
            GuestWaitScope wait("OSSendMessage", queue, site.lr);
            // The wait releases the mutex, so receivers can make room; the condition is tested
            // again on each wake-up.
            q->cv.wait(lock, [q] { return q->fifo.size() < q->capacity; });
        }
        q->fifo.push_back(message);
    }
    // Senders and receivers wait on the same condition variable, so waking just one could pick
    // another sender and leave a receiver asleep.
    q->cv.notify_all();
    return true;
}

// The destination is checked before a message is taken.
bool OSReceiveMessage(uint8_t* mem, CallSite site, uint32_t queue, uint32_t destination, uint32_t flags) {
    require_guest_range("OSReceiveMessage", destination, kMessageSize);
    MessageQueueShadow* q = queue_shadow(queue);
    Message message;
    {
        std::unique_lock<std::mutex> lock(q->mutex);
        if (q->fifo.empty()) {
            if (!(flags & kBlock)) return false;
            GuestWaitScope wait("OSReceiveMessage", queue, site.lr);
            q->cv.wait(lock, [q] { return !q->fifo.empty(); });
        }
        // Copied out under the lock; the guest memory is written after it is released.
        message = q->fifo.front();
        q->fifo.pop_front();
    }
    // Wakes senders waiting for the slot just freed.
    q->cv.notify_all();
    for (uint32_t& w : message.words) w = __builtin_bswap32(w);
    std::memcpy(mem + destination, message.words, kMessageSize);
    return true;
}

}  // namespace

void register_queue_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitMessageQueue", hle_fn<OSInitMessageQueue>},
        {"coreinit.OSSendMessage", hle_fn<OSSendMessage>},
        {"coreinit.OSReceiveMessage", hle_fn<OSReceiveMessage>},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
