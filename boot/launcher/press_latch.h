// Digital inputs (keys, controller buttons) as the GUI sees them once per frame. Events
// keep the held state between frames; the GUI tells a press from the state of one frame
// to the next, so a press released again before the next frame would never be seen. The
// latch shows such a press as down for exactly that one frame. A press that comes while
// the last frame showed the input down gets one frame up first, so that it reads as a new
// press. Host main thread.
#pragma once

#include <bitset>
#include <cstddef>

namespace tnrx::boot {

template <size_t N>
class PressLatch {
public:
    static constexpr size_t size() { return N; }
    // A fresh press (not a key repeat) of input i.
    void press(size_t i) {
        if (i >= N) return;
        held_[i] = true;
        pending_[i] = true;
    }
    void release(size_t i) {
        if (i < N) held_[i] = false;
    }
    // Input i's state for the frame being started; called once per frame for each input.
    bool next_frame(size_t i) {
        if (i >= N) return false;
        bool down = held_[i];
        fresh_[i] = false;
        if (pending_[i]) {
            if (shown_[i]) {
                down = false;  // the release frame; the press follows in the next one
            } else {
                down = true;
                pending_[i] = false;
                fresh_[i] = true;
            }
        }
        shown_[i] = down;
        return down;
    }
    // Whether the frame just started shows a press of input i (not only its holding).
    bool pressed_now(size_t i) const { return i < N && fresh_[i]; }
    void clear() {
        held_.reset();
        pending_.reset();
        shown_.reset();
        fresh_.reset();
    }

private:
    std::bitset<N> held_, pending_, shown_, fresh_;
};

}  // namespace tnrx::boot
