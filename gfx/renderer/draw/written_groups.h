// When each group of the draw state was last written, as this renderer sees it: it numbers
// its draws and, at each, compares the front end's history of the state with the one it saw
// at its own last draw (writes made while other renderers drew count too). A memo that
// notes the draw it was made (or last found equal) in holds a group as it is now while
// nobody wrote the group since. A draw with another DrawState object or another history
// than the one before, one without a history, and the first draw count as writing all.
// Only the compared values are covered: the guest memory the state points at is not. Used
// under the GX2 lock.
#pragma once

#include <cstdint>

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

class WrittenGroups {
public:
    // A draw of state begins; writes: the front end's history of it (null: none).
    void begin_draw(const DrawState& state, const GroupWrites* writes) {
        ++draw_;
        uint32_t written = kAllGroups;
        if (writes && &state == state_ && writes == history_) written = writes->since(seen_);
        state_ = &state;
        history_ = writes;
        if (writes) seen_ = *writes;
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
    const GroupWrites* history_ = nullptr;
    GroupWrites seen_;  // the history as this renderer's last draw saw it
    uint64_t written_at_[kGroupCount] = {};
};

}  // namespace tnrx::gfx
