// The software keyboard (swkbd) over the input layer's host text entry, and the error
// viewer (erreula), which is never shown. The game loads both at run time; OSDynLoad
// hands out thunks of the handlers registered here under "swkbd.<mangled name>" and
// "erreula.<mangled name>".
#pragma once

#include <cstdint>

namespace tnrx::os {

// Registers every swkbd and erreula export; called once by the start-up.
void register_erreula_swkbd();

// Size of the learning dictionary image that SwkbdInitLearnDic writes.
inline constexpr uint32_t kLearnDicSize = 0xA460;

}  // namespace tnrx::os
