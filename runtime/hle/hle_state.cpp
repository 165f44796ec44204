/*
 * Defines the OS state's constructor and destructor where RangeHeap is complete, as unique_ptr
 * deletion requires.
 */
#include "runtime/hle/hle_state.h"

#include "runtime/memory/range_heap.h"

namespace tnrx {

HleOsState::HleOsState() = default;
HleOsState::~HleOsState() = default;

constinit ModuleState<HleOsState> hle_os_state;

}  // namespace tnrx
