// Guest message queues ("mSgQ"): 16-byte messages kept on the host, FIFO order.
#include "os/sync/coreinit_sync_shadows.h"
#include "os/thread/guest_thread.h"

namespace tnrx::os::sync_detail {

namespace {

constexpr char kQueueTag[4] = {'m', 'S', 'g', 'Q'};
constexpr uint32_t kBlock = 1;  // the only flag read
constexpr uint32_t kMessageSize = 16;

void OSInitMessageQueue(GuestContext* ctx, uint8_t* mem) {
    MessageQueueShadow* q = queue_shadow(ctx->r[3]);
    {
        std::lock_guard<std::mutex> guard(q->mutex);
        std::deque<Message>().swap(q->fifo);
        q->capacity = ctx->r[5];
    }
    write_tag(mem, "OSInitMessageQueue", ctx->r[3], kQueueTag);
}

void OSSendMessage(GuestContext* ctx, uint8_t* mem) {
    const uint32_t queue = ctx->r[3];
    const uint32_t source = ctx->r[4];
    require_guest_range("OSSendMessage", source, kMessageSize);
    Message message;
    std::memcpy(message.words, mem + source, kMessageSize);
    for (uint32_t& w : message.words) w = __builtin_bswap32(w);

    MessageQueueShadow* q = queue_shadow(queue);
    {
        std::unique_lock<std::mutex> lock(q->mutex);
        if (q->fifo.size() >= q->capacity) {
            if (!(ctx->r[5] & kBlock)) {
                ctx->r[3] = 0;
                return;
            }
            GuestWaitScope wait("OSSendMessage", queue, ctx->lr);
            q->cv.wait(lock, [q] { return q->fifo.size() < q->capacity; });
        }
        q->fifo.push_back(message);
    }
    q->cv.notify_all();
    ctx->r[3] = 1;
}

// The destination is checked before a message is taken.
void OSReceiveMessage(GuestContext* ctx, uint8_t* mem) {
    const uint32_t queue = ctx->r[3];
    const uint32_t destination = ctx->r[4];
    require_guest_range("OSReceiveMessage", destination, kMessageSize);
    MessageQueueShadow* q = queue_shadow(queue);
    Message message;
    {
        std::unique_lock<std::mutex> lock(q->mutex);
        if (q->fifo.empty()) {
            if (!(ctx->r[5] & kBlock)) {
                ctx->r[3] = 0;
                return;
            }
            GuestWaitScope wait("OSReceiveMessage", queue, ctx->lr);
            q->cv.wait(lock, [q] { return !q->fifo.empty(); });
        }
        message = q->fifo.front();
        q->fifo.pop_front();
    }
    q->cv.notify_all();
    for (uint32_t& w : message.words) w = __builtin_bswap32(w);
    std::memcpy(mem + destination, message.words, kMessageSize);
    ctx->r[3] = 1;
}

}  // namespace

void register_queue_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitMessageQueue", OSInitMessageQueue},
        {"coreinit.OSSendMessage", OSSendMessage},
        {"coreinit.OSReceiveMessage", OSReceiveMessage},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
