#include "runtime/hle/hle_state.h"

#include "runtime/memory/range_heap.h"

HleOsState::HleOsState() = default;
HleOsState::~HleOsState() = default;

HleOsState* hle_state() {
    static HleOsState state;
    return &state;
}
