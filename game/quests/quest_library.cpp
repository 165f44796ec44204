/*
 * Walks a quests folder in a fixed path order and turns its quest files and save files into one
 * list of quests grouped into packs. Both kinds end in add_quest_to_library, which makes a pack
 * when its folder first turns up and lets a later quest replace an earlier one of the same label,
 * so the sort in collect_files decides which duplicate wins. The pack index lists and display
 * texts wait until the walk is over, because they depend on the final flags and sorted positions.
 */
#include "game/quests/quest_library.h"

#include <algorithm>
#include <climits>
#include <system_error>

#include "game/quests/save_quests.h"

namespace tnrx::game {
namespace {

namespace stdfs = std::filesystem;

// One path element as UTF-16 code units, so that paths sort as the host folder order the
// packs were made for. A byte that is not part of a valid UTF-8 sequence stands for
// itself as a lone low surrogate, which keeps such names apart and ordered.
std::u16string utf16_units(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        size_t need = c < 0x80             ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : 99;
        uint32_t cp = need == 0 ? c : need == 1 ? (c & 0x1F) : need == 2 ? (c & 0x0F) : (c & 0x07);
        // need counts the bytes after the lead byte, so the last of them must still lie inside
        // text; 99 marks a byte that can't start a sequence.
        bool ok = need != 99 && i + need < text.size();
        for (size_t k = 1; ok && k <= need; ++k) {
            const uint8_t d = static_cast<uint8_t>(text[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms and values past 0x10FFFF are refused too. Only one byte is consumed, so
        // the bytes after it get a fresh try: a stray 0xFF becomes 0xDCFF.
        if (!ok || (need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) ||
            (need == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            out.push_back(static_cast<char16_t>(0xDC00 + c));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00. Such pairs sort below U+E000
            // to U+FFFF, unlike in UTF-8 byte order.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += need + 1;
    }
    return out;
}

struct SortedPath {
    // One string per path element, so folders compare as whole names: "a/z" comes before "a-b/c",
    // although '-' is less than '/' in a plain string.
    std::vector<std::u16string> key;
    stdfs::path path;
};

// Every regular file below the folder, in path order. Unreadable folders are skipped; the
// walk ends at any other error. Folder links are not followed, so a loop ends the walk of
// nothing.
std::vector<stdfs::path> collect_files(const stdfs::path& folder) {
    std::vector<SortedPath> found;
    std::error_code ec;
    stdfs::recursive_directory_iterator it(folder, stdfs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code, so a file whose type can't be read is skipped without ending the
        // walk.
        std::error_code fec;
        if (!it->is_regular_file(fec) || fec) continue;
        SortedPath p;
        p.path = it->path();
        for (const stdfs::path& element : p.path.lexically_relative(folder))
            p.key.push_back(utf16_units(path_to_utf8(element)));
        found.push_back(std::move(p));
    }
    std::sort(found.begin(), found.end(),
              [](const SortedPath& a, const SortedPath& b) { return a.key < b.key; });
    std::vector<stdfs::path> out;
    out.reserve(found.size());
    for (SortedPath& p : found) out.push_back(std::move(p.path));
    return out;
}

std::string stem_of(const std::string& name) { return name.substr(0, name.find('.')); }

void add_quest_file(QuestScan& scan, const stdfs::path& path, const std::string& name, uint32_t id) {
    uint64_t size = 0;
    std::optional<std::vector<uint8_t>> bytes = read_file_prefix(path, kQuestMaxBytes + 1, &size);
    // The last test drops a file whose size changed between measuring and reading. The minimum of
    // 12 bytes keeps the four-byte comparison below in range.
    if (!bytes || size < kQuestMinBytes || size > kQuestMaxBytes || bytes->size() != size) return;
    if (!std::equal(bytes->begin(), bytes->begin() + 4, "QTDS")) return;
    QuestEntry entry(id, name, std::move(*bytes), path);
    const stdfs::path folder = path.parent_path();
    // The picture and text sit beside the quest under its stem: "q_123.quest" goes with
    // "q_123.png" and "q_123.txt".
    const std::string stem = stem_of(name);
    entry.picture = find_picture(folder, stem, scan.picture_usable);
    std::string text = read_text_file(folder / (stem + ".txt"));
    if (!text.empty()) entry.description = std::move(text);
    add_quest_to_library(scan, std::move(entry), path, false);
}

void add_save_file(QuestScan& scan, const stdfs::path& path) {
    // Bytes past the twentieth slot are not read, and a short file still gives its whole slots:
    // 16456 bytes hold (16456 - 40) / 8208 = 2.
    std::optional<std::vector<uint8_t>> bytes = read_file_prefix(path, kSaveFileBytes);
    if (!bytes) return;
    for (uint64_t i = 0; i < whole_slots(bytes->size()); ++i) {
        const uint8_t* slot = bytes->data() + slot_offset(i);
        if (!slot_used(slot)) continue;
        const std::string label = slot_name(slot);
        uint32_t id = 0;
        if (!parse_quest_file_name(label, id)) continue;
        add_quest_to_library(scan, QuestEntry(id, label, slot_quest_data(slot), path), path, true);
    }
}

std::string quest_details(const QuestEntry& q, const QuestPack* pack) {
    std::string text =
        std::string(quest_kind_word(q.id)) + " quest " + std::to_string(q.id) + " (" + q.label + ")";
    if (pack) text += "\nPack: " + pack->name;
    if (!q.description.empty()) text += "\n\n" + q.description;
    return text;
}

std::string pack_details(const QuestPack& pack, int events, int challenges) {
    std::string text;
    if (pack.from_save) text += "Norlec's downloadable quests, from console save files.\n";
    if (!pack.author.empty()) text += "By " + pack.author + "\n";
    text += std::to_string(events) + " event and " + std::to_string(challenges) + " challenge quests";
    if (!pack.description.empty()) text += "\n\n" + pack.description;
    text +=
        "\n\nAll: every quest of the pack stays installed, new ones too. Choose: pick quests one by one. "
        "Off: none "
        "installed.";
    return text;
}

}  // namespace

PackMode default_pack_mode(const QuestPack& pack) {
    return pack.from_save ? PackMode::all : PackMode::choose;
}

void add_quest_to_library(QuestScan& scan, QuestEntry entry, const stdfs::path& file, bool from_save) {
    QuestLibrary& lib = scan.library;
    const stdfs::path relative = file.lexically_relative(scan.folder);
    auto element = relative.begin();
    // A pack needs a folder in front of the file name: "a/sub/q_5.quest" belongs to pack "a",
    // "q_5.quest" to none.
    const bool in_pack = element != relative.end() && std::next(element) != relative.end();
    entry.pack = -1;
    if (in_pack) {
        const std::string folder = path_to_utf8(*element);
        // The index is that of the pack pushed below and is ignored when the folder is already
        // known, so pack.json and the cover are looked up once per folder.
        auto [at, inserted] = scan.pack_index.try_emplace(folder, lib.packs.size());
        if (inserted) {
            QuestPack pack;
            pack.folder = folder;
            const stdfs::path pack_folder = scan.folder / *element;
            const std::string json = read_text_file(pack_folder / "pack.json");
            pack.name = json_string_field(json, "name");
            pack.author = json_string_field(json, "author");
            pack.description = json_string_field(json, "description");
            if (pack.name.empty()) pack.name = folder;
            pack.picture = find_picture(pack_folder, "cover", scan.picture_usable);
            if (pack.picture.empty()) pack.picture = find_picture(pack_folder, "pack", scan.picture_usable);
            lib.packs.push_back(std::move(pack));
        }
        // One save quest is enough to mark the whole folder, even if quest files made the pack
        // earlier.
        if (from_save) lib.packs[at->second].from_save = true;
        entry.pack = static_cast<int>(at->second);
    }
    // Matched by label, not id. A replacement keeps the old position but brings its own pack, so a
    // pack can end up with no quests. Indices stay valid because the walk only appends or
    // overwrites.
    auto [at, inserted] = scan.quest_index.try_emplace(entry.label, lib.quests.size());
    if (inserted) lib.quests.push_back(std::move(entry));
    else lib.quests[at->second] = std::move(entry);
}

QuestLibrary scan_quest_library(const stdfs::path& folder, PictureCheck picture_usable) {
    QuestScan scan;
    scan.folder = folder;
    scan.picture_usable = std::move(picture_usable);
    for (const stdfs::path& path : collect_files(folder)) {
        const std::string name = path_to_utf8(path.filename());
        uint32_t id = 0;
        if (parse_quest_file_name(name, id)) add_quest_file(scan, path, name, id);
        else if (name == "quest1" || name == "quest2" || name == "quest3" || name == "quest4")
            add_save_file(scan, path);
    }
    QuestLibrary& lib = scan.library;
    // Done only now, since a save file late in the walk can still turn a pack into a save pack.
    for (QuestPack& pack : lib.packs)
        if (pack.from_save) pack.picture.clear();
    const auto pack_key = [](const QuestEntry& q) { return q.pack >= 0 ? q.pack : INT_MAX; };
    std::stable_sort(lib.quests.begin(), lib.quests.end(), [&](const QuestEntry& a, const QuestEntry& b) {
        if (pack_key(a) != pack_key(b)) return pack_key(a) < pack_key(b);
        return a.id < b.id;
    });
    // Positions are final from here on, so the packs can store them; quest_index still holds those
    // from before the sort.
    for (size_t i = 0; i < lib.quests.size(); ++i) {
        QuestEntry& q = lib.quests[i];
        QuestPack* pack = q.pack >= 0 ? &lib.packs[static_cast<size_t>(q.pack)] : nullptr;
        if (pack) {
            pack->quests.push_back(i);
            if (pack->from_save) q.picture.clear();
        }
        // The details take in the text file's description and then replace it, so this must run
        // only once per quest.
        q.description = quest_details(q, pack);
    }
    for (QuestPack& pack : lib.packs) {
        int events = 0, challenges = 0;
        for (size_t i : pack.quests) ++(is_challenge_quest(lib.quests[i].id) ? challenges : events);
        pack.details = pack_details(pack, events, challenges);
    }
    // A plain return would copy the library, as it is a member of a local and not the local
    // itself.
    return std::move(scan.library);
}

}  // namespace tnrx::game
