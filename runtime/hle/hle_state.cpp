#include "runtime/hle/hle_state.h"

#include <new>

#include "runtime/memory/range_heap.h"

namespace tnrx {

HleOsState::HleOsState() = default;
HleOsState::~HleOsState() = default;

HleOsState* hle_state() {
    static HleOsState state;
    return &state;
}

void renew_hle_state() {
    HleOsState* state = hle_state();
    state->~HleOsState();
    new (state) HleOsState;
}

}  // namespace tnrx
