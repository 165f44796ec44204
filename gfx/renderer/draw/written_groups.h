// When each group of the draw state was last written, as the front end tells with every
// draw: the renderer numbers its draws, and a memo that notes the draw it was made (or last
// found equal) in holds a group as it is now while nobody wrote the group since. A draw with
// another DrawState object than the one before, and the first draw, count as writing all.
// Only the compared values are covered: the guest memory the state points at is not. Used
// under the GX2 lock.
#pragma once

#include <cstdint>

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

class WrittenGroups {
public:
    static constexpr uint32_t kGroups = 10;

    // A draw of state begins; written: the DrawGroup bits the front end reports.
    void begin_draw(const DrawState& state, uint32_t written) {
        ++draw_;
        if (&state != state_) written = kAllGroups;
        state_ = &state;
        for (; written; written &= written - 1) written_at_[__builtin_ctz(written)] = draw_;
    }
    // Nothing is known of the state any more: the next draw compares everything.
    void forget() { state_ = nullptr; }

    // The number of the draw under way (from 1); 0 stands for no draw.
    uint64_t draw() const { return draw_; }
    // No group of groups was written after draw seen (which made or checked a memo).
    bool unchanged_since(uint32_t groups, uint64_t seen) const {
        if (seen == 0) return false;
        for (; groups; groups &= groups - 1)
            if (written_at_[__builtin_ctz(groups)] > seen) return false;
        return true;
    }

private:
    uint64_t draw_ = 0;
    const DrawState* state_ = nullptr;
    uint64_t written_at_[kGroups] = {};
};

}  // namespace tnrx::gfx
