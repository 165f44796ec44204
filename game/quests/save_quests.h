// Quest slots in the game's save: the four files "quest1".."quest4" (a 40-byte header,
// then 20 slots of 8192 bytes of quest data and a 16-byte NUL-padded name), the list of
// the quests they hold, installing a quest into a slot and clearing one. Files are read
// bounded and rewritten whole through a temporary file and a rename, so a failed write
// leaves the old file. Host main thread; nothing is kept between calls; messages go only
// to the caller's error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/quests/quest_files.h"

namespace tnrx::game {

inline constexpr uint64_t kSaveHeaderBytes = 40;
inline constexpr uint64_t kSlotDataBytes = 8192;
inline constexpr uint64_t kSlotNameBytes = 16;
inline constexpr uint64_t kSlotBytes = kSlotDataBytes + kSlotNameBytes;
inline constexpr uint64_t kSlotsPerFile = 20;
inline constexpr uint64_t kSaveFileBytes = kSaveHeaderBytes + kSlotsPerFile * kSlotBytes;  // 164200
// Larger save files are not rewritten: the game's own are 164200 bytes.
inline constexpr uint64_t kMaxSaveFileBytes = 16u << 20;

inline constexpr const char* kSaveQuestFiles[] = {"quest1", "quest2", "quest3", "quest4"};

// One rewritten slot.
struct SlotChange {
    std::string file;
    uint64_t offset = 0;
    std::vector<uint8_t> old_bytes;
    std::vector<uint8_t> new_bytes;
};

// The slot name: at most 16 bytes, up to the first NUL.
std::string slot_name(const uint8_t* slot);
// Data begins with "QTDS" and the name is not empty.
bool slot_used(const uint8_t* slot);
// The slot's quest data less its trailing zero bytes.
std::vector<uint8_t> slot_quest_data(const uint8_t* slot);
// The slot's byte offset in its file.
constexpr uint64_t slot_offset(uint64_t index) { return kSaveHeaderBytes + kSlotBytes * index; }
// How many whole slots a file of size bytes holds (at most 20).
uint64_t whole_slots(uint64_t size);

// The used slots whose names are quest file names, of all four files, by ascending id.
std::vector<QuestEntry> list_save_quests(const std::filesystem::path& save_folder);
// Writes the quest (data, label, id) into the slot of its label, else into the first free
// slot of its kind's files. change is filled only on success.
bool install_quest(const std::filesystem::path& save_folder, const QuestEntry& quest, std::string* error,
                   SlotChange* change);
// Clears the first slot named label. change is filled only on success.
bool remove_quest(const std::filesystem::path& save_folder, const std::string& label, std::string* error,
                  SlotChange* change);

}  // namespace tnrx::game
