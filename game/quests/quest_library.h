// The quest pack library: the quests folder scanned into quests (quest files and the
// slots of save files found there) and packs (its first-level folders). A scan never
// fails: what cannot be read is left out. No state beyond one call; any thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/quests/quest_files.h"

namespace tnrx::game {

struct QuestPack {
    std::string folder;
    std::string name;
    std::string author;
    std::string description;
    std::string details;
    std::filesystem::path picture;
    bool from_save = false;
    std::vector<size_t> quests;  // indices into QuestLibrary::quests, ascending
};

struct QuestLibrary {
    std::vector<QuestEntry> quests;
    std::vector<QuestPack> packs;
};

// The maps one scan keeps: pack folder name to pack index, label to quest index.
struct QuestScan {
    std::filesystem::path folder;
    QuestLibrary library;
    std::map<std::string, size_t> pack_index;
    std::map<std::string, size_t> quest_index;
    PictureCheck picture_usable;
};

// picture_usable: which picture files count (the launcher passes its decoder's check).
QuestLibrary scan_quest_library(const std::filesystem::path& folder, PictureCheck picture_usable = {});
// One step of the scan: finds or makes the entry's pack from its file's place below the
// quests folder and adds the entry, replacing an earlier one of the same label in place.
void add_quest_to_library(QuestScan& scan, QuestEntry entry, const std::filesystem::path& file,
                          bool from_save);

// all for a pack made of save files, else choose.
PackMode default_pack_mode(const QuestPack& pack);

}  // namespace tnrx::game
