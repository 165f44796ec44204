// Accounts (nn_act): the one local account, slot 1, persistent id 0x80000001, without
// a network account; every call that needs the network fails with the offline result.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::os {

constexpr uint32_t kAccountSlot = 1;
constexpr uint32_t kPersistentId = 0x80000001;
// Low word of the transferable id: the letters of the game's abbreviation, first letter
// in the most significant byte (the high word is 0).
constexpr uint32_t kTransferableIdLow =
    uint32_t('T') << 24 | uint32_t('N') << 16 | uint32_t('R') << 8 | uint32_t('X');

// Registers fn under "nn_act." and the mangled member name.
void register_nn_act_export(const char* mangled_name, GuestFn fn);

// Registers every nn_act handler; called before the game runs.
void register_nn_act();

}  // namespace tnrx::os
