// The frame-capture request of the debugging tools: start-up may store a callback that
// asks the renderer to capture the next frame; without one a request does nothing. Any
// thread may request.
#pragma once

#include <functional>

namespace tnrx::game {

void set_capture_callback(std::function<void()> capture);
void capture_frame();
bool capture_callback_set();

}  // namespace tnrx::game
