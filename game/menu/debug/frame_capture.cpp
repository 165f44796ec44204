/*
 * Keeps one process-wide callback under a mutex; setting another replaces it, and a request runs
 * whichever is stored.
 */
#include "game/menu/debug/frame_capture.h"

#include <mutex>

namespace tnrx::game {
namespace {

struct Capture {
    std::mutex mutex;
    std::function<void()> callback;
};

Capture& capture_state() {
    static Capture c;
    return c;
}

}  // namespace

void set_capture_callback(std::function<void()> capture) {
    std::lock_guard lock(capture_state().mutex);
    capture_state().callback = std::move(capture);
}

bool capture_callback_set() {
    std::lock_guard lock(capture_state().mutex);
    return static_cast<bool>(capture_state().callback);
}

void capture_frame() {
    // Copied out so that it runs with the lock released; a callback that called back into these
    // functions would otherwise deadlock.
    std::function<void()> callback;
    {
        std::lock_guard lock(capture_state().mutex);
        callback = capture_state().callback;
    }
    if (callback) callback();
}

}  // namespace tnrx::game
