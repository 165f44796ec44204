// nn_save over the FS calls: each SAVE call builds a full path below "/vol/save" (slot
// 255 the common folder, every other slot the one account's folder) in a guest buffer
// and hands it to the coreinit FS handler; proc_ui answered with fixed values.
#pragma once

#include <cstdint>
#include <string>

namespace tnrx::os {

constexpr uint32_t kSavePathBufferSize = 512;
constexpr uint32_t kCommonSaveSlot = 255;

// "/vol/save/common" for slot 255, "/vol/save/80000001" for every other slot.
const char* save_slot_folder(uint32_t slot);

// Allocates the path buffer in the HLE object area, then registers the nn_save and
// proc_ui handlers. Once, after register_coreinit_fs.
void register_nn_save();

// Writes the slot's folder, a '/' unless the guest path is empty or begins with one, and
// the guest path into the buffer, cut to 511 characters and a zero; returns the buffer's
// guest address. The SAVE handlers call it under one lock held until their FS call
// returns, so that two threads saving at once never swap paths.
uint32_t build_save_path(uint32_t slot, uint32_t guest_path);

}  // namespace tnrx::os
