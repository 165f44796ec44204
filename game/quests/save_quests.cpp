#include "game/quests/save_quests.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/file_write.h"
#include "platform/save_write_lock.h"

namespace tnrx::game {
namespace {

struct SaveFileBytes {
    std::vector<uint8_t> bytes;  // at most the 20 slots' worth
    uint64_t size = 0;           // the whole file's size
};

// The header and slots of one save file; a file that cannot be read is empty.
SaveFileBytes read_save_file(const std::filesystem::path& path) {
    SaveFileBytes out;
    std::optional<std::vector<uint8_t>> bytes = read_file_prefix(path, kSaveFileBytes, &out.size);
    if (bytes) out.bytes = std::move(*bytes);
    return out;
}

// Replaces the slot's bytes in the file on disk: the whole file is read again (bounded),
// the slot patched and the result written through a temporary file and a rename, so the
// rest of the file stays as the game last wrote it. Empty when done, else the message:
// "can't write <path>: <reason>" (without a reason when the file could not be read again).
std::string write_slot(const std::filesystem::path& path, uint64_t offset, const std::vector<uint8_t>& slot) {
    // Held from the read to the rename: a write-back of the game in between would be lost.
    std::lock_guard<std::mutex> lock(tnrx::platform::save_write_lock());
    uint64_t size = 0;
    std::optional<std::vector<uint8_t>> bytes = read_file_prefix(path, kMaxSaveFileBytes, &size);
    if (!bytes || size > kMaxSaveFileBytes || bytes->size() != size || size < offset + kSlotBytes)
        return "can't write " + path_to_utf8(path);
    std::copy(slot.begin(), slot.end(), bytes->begin() + static_cast<std::ptrdiff_t>(offset));
    if (const tnrx::platform::WriteError failure =
            tnrx::platform::write_file(path, bytes->data(), bytes->size()))
        return "can't write " + failure.text();
    // Still under the lock: a write-back of the game's open copy after this one keeps the slot.
    tnrx::platform::patch_open_saves(path, offset, slot.data(), slot.size());
    return {};
}

std::vector<uint8_t> slot_at(const std::vector<uint8_t>& bytes, uint64_t index) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(slot_offset(index));
    return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(kSlotBytes));
}

}  // namespace

std::string slot_name(const uint8_t* slot) {
    const char* name = reinterpret_cast<const char*>(slot + kSlotDataBytes);
    return std::string(name, strnlen(name, kSlotNameBytes));
}

bool slot_used(const uint8_t* slot) { return std::memcmp(slot, "QTDS", 4) == 0 && slot[kSlotDataBytes] != 0; }

std::vector<uint8_t> slot_quest_data(const uint8_t* slot) {
    size_t end = kSlotDataBytes;
    while (end > 0 && slot[end - 1] == 0) --end;
    return std::vector<uint8_t>(slot, slot + end);
}

uint64_t whole_slots(uint64_t size) {
    if (size < kSaveHeaderBytes) return 0;
    return std::min<uint64_t>((size - kSaveHeaderBytes) / kSlotBytes, kSlotsPerFile);
}

std::vector<QuestEntry> list_save_quests(const std::filesystem::path& save_folder) {
    std::vector<QuestEntry> out;
    for (const char* name : kSaveQuestFiles) {
        const std::filesystem::path path = save_folder / name;
        const SaveFileBytes file = read_save_file(path);
        for (uint64_t i = 0; i < whole_slots(file.bytes.size()); ++i) {
            const uint8_t* slot = file.bytes.data() + slot_offset(i);
            if (!slot_used(slot)) continue;
            const std::string label = slot_name(slot);
            uint32_t id = 0;
            if (!parse_quest_file_name(label, id)) continue;
            QuestEntry entry(id, label, slot_quest_data(slot), path);
            entry.description = std::string(quest_kind_word(id)) + " quest " + std::to_string(id) + " (" +
                                label + "), in your save but not in the quest folder.";
            out.push_back(std::move(entry));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const QuestEntry& a, const QuestEntry& b) { return a.id < b.id; });
    return out;
}

bool install_quest(const std::filesystem::path& save_folder, const QuestEntry& quest, std::string* error,
                   SlotChange* change) {
    const auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    if (quest.data.empty() || quest.data.size() > kSlotDataBytes) return fail("not a quest file");
    const bool challenge = is_challenge_quest(quest.id);
    std::vector<const char*> candidates;
    if (challenge) candidates = {"quest4"};
    else candidates = {"quest1", "quest2", "quest3"};

    std::vector<SaveFileBytes> files;
    for (const char* name : candidates) files.push_back(read_save_file(save_folder / name));
    size_t found_file = 0;
    uint64_t found_slot = kSlotsPerFile;
    // First the slot that already holds this label, then the first free one.
    for (int pass = 0; pass < 2 && found_slot == kSlotsPerFile; ++pass) {
        for (size_t f = 0; f < files.size() && found_slot == kSlotsPerFile; ++f) {
            if (files[f].bytes.size() < kSaveFileBytes) continue;
            for (uint64_t i = 0; i < kSlotsPerFile; ++i) {
                const uint8_t* slot = files[f].bytes.data() + slot_offset(i);
                const bool used = slot_used(slot);
                const bool take = pass == 0 ? used && slot_name(slot) == quest.label : !used;
                if (take) {
                    found_file = f;
                    found_slot = i;
                    break;
                }
            }
        }
    }
    if (found_slot == kSlotsPerFile) {
        // Only a missing first file means there is no save: one that is there but cannot
        // be read as a save file still counts as a save whose slots are all taken.
        std::error_code ec;
        if (!std::filesystem::exists(save_folder / candidates[0], ec))
            return fail("no save yet: start the game and create a save first");
        return fail(challenge ? "all 20 challenge quest slots are used"
                              : "all 60 event quest slots are used");
    }

    std::vector<uint8_t> bytes(kSlotBytes, 0);
    std::copy(quest.data.begin(), quest.data.end(), bytes.begin());
    const size_t name_length = std::min<size_t>(quest.label.size(), kSlotNameBytes - 1);
    std::memcpy(bytes.data() + kSlotDataBytes, quest.label.data(), name_length);
    const std::filesystem::path path = save_folder / candidates[found_file];
    const uint64_t offset = slot_offset(found_slot);
    if (std::string failed = write_slot(path, offset, bytes); !failed.empty()) return fail(std::move(failed));
    if (change) {
        change->file = candidates[found_file];
        change->offset = offset;
        change->old_bytes = slot_at(files[found_file].bytes, found_slot);
        change->new_bytes = std::move(bytes);
    }
    return true;
}

bool remove_quest(const std::filesystem::path& save_folder, const std::string& label, std::string* error,
                  SlotChange* change) {
    for (const char* name : kSaveQuestFiles) {
        const std::filesystem::path path = save_folder / name;
        const SaveFileBytes file = read_save_file(path);
        for (uint64_t i = 0; i < whole_slots(file.bytes.size()); ++i) {
            const uint8_t* slot = file.bytes.data() + slot_offset(i);
            if (!slot_used(slot) || slot_name(slot) != label) continue;
            std::vector<uint8_t> zeros(kSlotBytes, 0);
            if (std::string failed = write_slot(path, slot_offset(i), zeros); !failed.empty()) {
                if (error) *error = std::move(failed);
                return false;
            }
            if (change) {
                change->file = name;
                change->offset = slot_offset(i);
                change->old_bytes = slot_at(file.bytes, i);
                change->new_bytes = std::move(zeros);
            }
            return true;
        }
    }
    if (error) *error = "not installed";
    return false;
}

}  // namespace tnrx::game
