// The launcher's quest-pack state: the library, the quests in the save, each pack's mode
// (mods.ini), and the work that makes the save follow the modes. After each change of a
// save slot the running game's in-memory copies of that slot are rewritten when they can
// be found. Host main thread only; the game's threads may run meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/quests/quest_library.h"
#include "game/quests/save_quests.h"

namespace tnrx::boot {

struct QuestPacks {
    // The data folder: quests/, save/80000001/ and mods.ini lie in it.
    std::filesystem::path data_folder;
    // Shows a text as the launcher's toast.
    std::function<void(std::string)> show_toast;

    game::QuestLibrary quest_library;
    std::vector<game::QuestEntry> save_quests;
    std::map<std::string, game::PackMode> pack_modes;
    bool save_reload_needed = false;
    // Guest address of byte 40 of each save file's known copies.
    std::map<std::string, std::vector<uint32_t>> quest_copies;
    // The save-read count of a file when the last search for its copies found none.
    std::map<std::string, uint64_t> searched_reads;

    std::filesystem::path quests_folder() const;
    std::filesystem::path save_user_folder() const;
    std::filesystem::path mods_ini_path() const;

    // The reports of mods.ini (its ignored lines, or why it was not read) last told on stderr.
    std::string told_mods_ini;

    // Replaces pack_modes by what mods.ini holds (nothing when it cannot be read). Lines
    // that set no mode are told on stderr as `<file>:<line>: ignored "<text>": <reason>`,
    // and something in the file's place that cannot be read (a folder, a FIFO) as
    // "cannot read <path>: <reason>; every pack keeps its default mode", once until the
    // file's reports change.
    void read_mods_ini();
    // Writes pack_modes through a temporary file and a rename. A failure leaves the old
    // file, is reported on stderr and as the toast, and gives false.
    bool write_mods_ini() const;
    // The pack's mode in pack_modes, else its default.
    game::PackMode mode_of(const game::QuestPack& pack) const;
    // Rescans the folder, rereads mods.ini and the save, installs the missing quests of
    // packs in mode all and removes those of packs in mode off; clears rescan_quests.
    void sync_quest_packs(bool& rescan_quests);
    // Installs or removes one quest; on failure error receives the message. Sets
    // save_reload_needed when the change reached no copy in the game's memory.
    bool apply_quest_change(const game::QuestEntry& quest, bool remove, std::string& error);
    // Copies rewritten; -1 without guest memory or before the game read the file; 0 when
    // no copy is known or found.
    int patch_quest_copies(const game::SlotChange& change);
};

// One mods.ini line's key and mode. False for a line that sets no mode; *why then gets the
// reason, or is empty for a blank or comment line.
bool parse_mods_ini_line(std::string line, std::string& key, game::PackMode& mode,
                         std::string* why = nullptr);
// The file's text for the given modes.
std::string mods_ini_text(const std::map<std::string, game::PackMode>& modes);

}  // namespace tnrx::boot
