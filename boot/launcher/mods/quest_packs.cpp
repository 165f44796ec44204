/*
 * Brings the quests in the save folder in line with the packs in the quests folder, following the
 * modes in mods.ini. sync_quest_packs scans the packs, reads the modes and lists the save's
 * quests, then has apply_quest_change install or remove one quest at a time. Each successful
 * change to the save is repeated by patch_quest_copies in the copies found in guest memory; when
 * the game has read the file but no copy is found, the toast asks for a reload. Found addresses
 * and fruitless searches are remembered between calls, per save file.
 */
#include "boot/launcher/mods/quest_packs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "boot/launcher/write_failure.h"
#include "boot/ui/gui_texture.h"
#include "game/title.h"
#include "os/fs/save_read_log.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/text_format.h"
#include "platform/text_lines.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::boot {
namespace {

constexpr uint64_t kModsIniMaxBytes = 1u << 20;
// Quest data lives in the default heap.
constexpr uint32_t kSearchStart = tnrx::game::kTitle.default_heap_base;
constexpr uint32_t kSearchEnd = kSearchStart + tnrx::game::kTitle.default_heap_size;
constexpr size_t kMaxAnchors = 3;
constexpr size_t kMaxHits = 16;

// Every page of [address, address + length) is committed (and the range ends by 4 GB).
bool readable(const GuestMemory& gm, uint32_t address, uint64_t length) {
    // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass as a low address.
    if (uint64_t(address) + length > GuestMemory::kSize) return false;
    const uint64_t first = address / GuestMemory::kPageSize;
    // The - 1 gives the page of the last byte, so a range that ends on a page border does not ask
    // for the page after it.
    const uint64_t last = (uint64_t(address) + length - 1) / GuestMemory::kPageSize;
    for (uint64_t page = first; page <= last; ++page)
        if (!gm.is_guest_committed(static_cast<uint32_t>(page * GuestMemory::kPageSize))) return false;
    return true;
}

bool equals(const GuestMemory& gm, uint32_t address, const std::vector<uint8_t>& bytes) {
    // The page check comes first, so memcmp reads committed pages only.
    return readable(gm, address, bytes.size()) &&
           std::memcmp(gm.base + address, bytes.data(), bytes.size()) == 0;
}

// A slot of the save file as it is expected in guest memory. Where its bytes are found, its file
// offset leads back to the start of that copy.
struct Anchor {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

}  // namespace

std::filesystem::path QuestPacks::quests_folder() const { return data_folder / "quests"; }
std::filesystem::path QuestPacks::save_user_folder() const { return data_folder / "save" / "80000001"; }
std::filesystem::path QuestPacks::mods_ini_path() const { return data_folder / "mods.ini"; }

namespace {

// A line's text: one carriage return at its end is dropped (a second one belongs to it).
std::string_view without_line_end(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

// One line's text, its line end already dropped.
bool parse_line_text(const std::string& line, std::string& key, game::PackMode& mode, std::string* why) {
    // A text is a mode when it reads as the mode of its own name.
    const auto is_mode = [](const std::string& text) {
        return text == game::pack_mode_name(game::parse_pack_mode(text, game::PackMode::choose));
    };
    const size_t first = line.find_first_not_of(" \t");
    // The last '=' splits the line, so a folder name may hold one itself: "pack.a=b=off" sets
    // "a=b" to off.
    const size_t eq = line.rfind('=');
    std::string reason;
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') {
        // blank lines and comments say nothing
    } else if (eq == std::string::npos) {
        reason = "no '='";
    } else if (!line.starts_with("pack.")) {
        // The raw line is tested, so an indented "  pack.a=all" is refused here too.
        reason = "the key is not pack.<folder in quests>";
    } else if (const std::string value = line.substr(eq + 1); !is_mode(value)) {
        std::string trimmed = value;
        // For a value of blanks alone this erases everything (npos as the count), and below npos +
        // 1 wraps to 0, which is harmless on the empty text.
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        reason = "\"" + value + "\" is not all, choose or off";
        // Spaces before '=' may be the folder's own; after it they are a slip.
        if (is_mode(trimmed)) reason += ": write no space after '='";
    } else {
        // "pack." holds no '=', so eq is at least 5 and the length cannot wrap: "pack.a=all" has
        // eq 6 and gives "a".
        key = line.substr(5, eq - 5);
        mode = game::parse_pack_mode(value, game::PackMode::choose);
        return true;
    }
    // Blank lines and comments also return false, but with an empty reason; by that read_mods_ini
    // tells them from lines worth a report.
    if (why) *why = reason;
    return false;
}

}  // namespace

bool parse_mods_ini_line(std::string line, std::string& key, game::PackMode& mode, std::string* why) {
    return parse_line_text(std::string(without_line_end(line)), key, mode, why);
}

std::string mods_ini_text(const std::map<std::string, game::PackMode>& modes) {
    // Built from the modes alone: comments and refused lines of a file edited by hand are not
    // carried over. The map's order makes equal modes give equal text.
    std::string text = "# Vanteo mods. pack.<folder in quests> = all | choose | off\n";
    for (const auto& [folder, mode] : modes) {
        // A folder name with a line break would split into lines that read back as
        // other packs' modes.
        if (folder.find_first_of("\r\n") != std::string::npos) continue;
        text += "pack." + folder + "=" + game::pack_mode_name(mode) + "\n";
    }
    return text;
}

void QuestPacks::read_mods_ini() {
    // Cleared first, so a pack whose line was taken out of the file falls back to its default mode
    // in mode_of.
    pack_modes.clear();
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(
        mods_ini_path(), kModsIniMaxBytes, tnrx::platform::BeyondLimit::first_bytes);
    std::string reports;
    // No modes, as without the file; what is there instead is told, with the other reports.
    if (!read && !read.missing())
        reports =
            tnrx::platform::cannot_read_line(mods_ini_path(), read, "every pack keeps its default mode") +
            "\n";
    const std::string name = mods_ini_path().string();
    tnrx::platform::for_each_line(read.bytes, [&](int number, std::string_view text) {
        const std::string line(text);
        std::string key, why;
        game::PackMode mode;
        // When a folder has several valid lines, the last one wins.
        if (parse_line_text(line, key, mode, &why)) pack_modes[key] = mode;
        else if (!why.empty())
            // Escaped: no control byte of the file reaches the terminal, and a NUL does not
            // cut the reports short.
            reports += tnrx::platform::ignored_line_report(name, number, line, why) + "\n";
    });
    // The file is read again at every rescan; its reports are told once, until it changes.
    if (reports != told_mods_ini) std::fputs(reports.c_str(), stderr);
    // Stored even when empty: once the file reads without complaint, the same mistake made later
    // is told again.
    told_mods_ini = reports;
}

bool QuestPacks::write_mods_ini() const {
    const tnrx::platform::WriteError failure =
        tnrx::platform::write_file(mods_ini_path(), mods_ini_text(pack_modes));
    if (!failure) return true;
    const std::string line = report_write_failure(failure.path, failure.error);
    if (show_toast) show_toast(line);
    return false;
}

game::PackMode QuestPacks::mode_of(const game::QuestPack& pack) const {
    const auto it = pack_modes.find(pack.folder);
    return it != pack_modes.end() ? it->second : game::default_pack_mode(pack);
}

// The modes and the save's list must both be read before the loop, which compares one with the
// other. Toasts sum up the whole pass instead of naming each quest.
void QuestPacks::sync_quest_packs(bool& rescan_quests) {
    std::error_code ec;
    std::filesystem::create_directories(quests_folder(), ec);
    quest_library = game::scan_quest_library(quests_folder(), ui::picture_readable);
    read_mods_ini();
    save_quests = game::list_save_quests(save_user_folder());
    std::string error;
    // apply_quest_change only ever sets this, so each pass has to start it at false.
    save_reload_needed = false;
    int installed = 0, removed = 0;
    for (const game::QuestPack& pack : quest_library.packs) {
        const game::PackMode mode = mode_of(pack);
        // In choose mode the save is left as it is; the loop enforces all and off.
        if (mode == game::PackMode::choose) continue;
        for (size_t index : pack.quests) {
            const game::QuestEntry& quest = quest_library.quests[index];
            // A quest counts as present by its label alone, so a pack set to all is not installed
            // anew at every rescan.
            const bool in_save =
                std::any_of(save_quests.begin(), save_quests.end(),
                            [&](const game::QuestEntry& s) { return s.label == quest.label; });
            // The bool adds 1 for a change that succeeded and 0 for one that failed, so the toast
            // counts real changes.
            if (in_save && mode == game::PackMode::off) removed += apply_quest_change(quest, true, error);
            else if (!in_save && mode == game::PackMode::all)
                installed += apply_quest_change(quest, false, error);
        }
    }
    if (installed > 0 || removed > 0) {
        // The list from before the loop no longer matches the save.
        save_quests = game::list_save_quests(save_user_folder());
        std::string text = "Quest packs: ";
        if (installed > 0) text += std::to_string(installed) + " installed";
        if (installed > 0 && removed > 0) text += ", ";
        if (removed > 0) text += std::to_string(removed) + " removed";
        if (save_reload_needed) text += " - reload your save to see them";
        if (show_toast) show_toast(std::move(text));
    } else if (!error.empty() && error.find("no save") == std::string::npos) {
        // Reached when no change succeeded; beside a success the counts are shown instead. An
        // error containing "no save" stays silent.
        if (show_toast) show_toast("Quest packs: " + error);
    }
    // Cleared after a failure too, so a failed pass is not repeated until another rescan is
    // requested.
    rescan_quests = false;
}

// Changes the save file first; the SlotChange filled in there tells patch_quest_copies which bytes
// to replace in memory.
bool QuestPacks::apply_quest_change(const game::QuestEntry& quest, bool remove, std::string& error) {
    game::SlotChange change;
    const bool ok = remove ? game::remove_quest(save_user_folder(), quest.label, &error, &change)
                           : game::install_quest(save_user_folder(), quest, &error, &change);
    // Only 0 asks for a reload: the game has read the file, yet no copy was found. -1 means there
    // is no guest memory or no recorded read of the file, so there is no loaded copy to be out of
    // date.
    if (ok && patch_quest_copies(change) == 0) save_reload_needed = true;
    return ok;
}

// Returns the number of copies written, 0 when the file was read but no copy is known, or -1 when
// there is nothing to look for. A copy is known by h, the guest address that matches the file's
// first byte after the header.
int QuestPacks::patch_quest_copies(const game::SlotChange& change) {
    GuestMemory* gm = guest_memory();
    if (!gm) return -1;
    const std::string& file = change.file;
    const uint64_t reads = tnrx::os::save_reads_for(file).size();
    if (reads == 0) return -1;
    // Distance of the slot from h: a slot 0x100 past the header, in a copy at 0x1000, lies at
    // 0x1100.
    const uint32_t slot_delta = static_cast<uint32_t>(change.offset - game::kSaveHeaderBytes);
    const auto slot_matches = [&](uint32_t h) {
        const uint32_t slot = h + slot_delta;
        // The new bytes count as well, so a copy that already holds the change is still recognised
        // as one.
        return equals(*gm, slot, change.old_bytes) || equals(*gm, slot, change.new_bytes);
    };

    std::vector<uint32_t>& copies = quest_copies[file];
    // Addresses kept from earlier calls may have been freed or reused since; writing to them
    // unchecked would overwrite other game data.
    std::erase_if(copies, [&](uint32_t h) { return !gm->is_guest_committed(h) || !slot_matches(h); });
    if (copies.empty()) {
        const auto seen = searched_reads.find(file);
        // An earlier search found nothing and the game has not read the file since, so it is not
        // repeated. The default 0 cannot match, because zero reads returned above.
        if ((seen != searched_reads.end() ? seen->second : 0) == reads) return 0;

        // The search: at most three slots of the file as anchors, each found by its name.
        const std::vector<uint8_t> bytes =
            game::read_file_prefix(save_user_folder() / file, game::kSaveFileBytes)
                .value_or(std::vector<uint8_t>());
        std::vector<Anchor> anchors;
        // The changed slot is looked for by its old bytes, since the file on disk already holds
        // the new ones; the loop below skips that offset for the same reason.
        if (change.old_bytes.size() >= 4 && std::memcmp(change.old_bytes.data(), "QTDS", 4) == 0)
            anchors.push_back({change.offset, change.old_bytes});
        for (uint64_t i = 0; i < game::whole_slots(bytes.size()) && anchors.size() < kMaxAnchors; ++i) {
            const uint64_t offset = game::slot_offset(i);
            const uint8_t* slot = bytes.data() + offset;
            if (offset == change.offset || std::memcmp(slot, "QTDS", 4) != 0) continue;
            anchors.push_back({offset, std::vector<uint8_t>(slot, slot + game::kSlotBytes)});
        }
        for (const Anchor& anchor : anchors) {
            // One anchor that leads to a copy is enough; the others are for when it does not.
            if (!copies.empty()) break;
            if (anchor.bytes.size() != game::kSlotBytes) continue;
            const std::vector<uint32_t> hits =
                gm->search_guest_memory(anchor.bytes.data() + game::kSlotDataBytes, game::kSlotNameBytes,
                                        kSearchStart, kSearchEnd, kMaxHits);
            for (const uint32_t t : hits) {
                // A hit is the address of the slot's name, which follows the slot's data: step
                // back over the data to the slot, then by the slot's place in the file to h.
                const uint32_t slot = t - static_cast<uint32_t>(game::kSlotDataBytes);
                const uint32_t h = slot - static_cast<uint32_t>(anchor.offset - game::kSaveHeaderBytes);
                // A name alone may also occur elsewhere in memory, so the whole anchor slot must
                // match, and the slot to be changed must hold its old or new bytes at the same h.
                if (!equals(*gm, slot, anchor.bytes) || !gm->is_guest_committed(h) || !slot_matches(h))
                    continue;
                if (std::find(copies.begin(), copies.end(), h) == copies.end()) copies.push_back(h);
            }
        }
        if (copies.empty()) {
            // Remembers the read count of this fruitless search; a further read of the file makes
            // the counts differ and allows a new one.
            searched_reads[file] = reads;
            std::printf("quests: %s slot 0x%zX: %d copies in game memory updated\n", file.c_str(),
                        static_cast<size_t>(change.offset), 0);
            std::fflush(stdout);
            return 0;
        }
    }
    // Whether remembered or just found, every h here has passed slot_matches during this call.
    for (const uint32_t h : copies)
        std::memcpy(gm->base + static_cast<uint32_t>(h + slot_delta), change.new_bytes.data(),
                    change.new_bytes.size());
    std::printf("quests: %s slot 0x%zX: %d copies in game memory updated\n", file.c_str(),
                static_cast<size_t>(change.offset), static_cast<int>(copies.size()));
    std::fflush(stdout);
    return static_cast<int>(copies.size());
}

}  // namespace tnrx::boot
