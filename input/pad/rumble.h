#pragma once
// The rumble step of the per-frame overlay. Internal: the caller holds the input mutex
// (the overlay holds it for its whole frame) and runs on the host main thread.

namespace tnrx::input {

// A pending request rumbles every open gamepad on both motors, the strength clamped to
// 0..1 and scaled to 65535, for the requested time; the request is then cleared.
void apply_rumble_request();

}  // namespace tnrx::input
