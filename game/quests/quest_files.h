// Quest files and their small readers: the quest file name rule, the quest's title, the
// pack modes and their names, and bounded file reads (pictures, descriptions, pack.json).
// Every read refuses what is not a regular file and never allocates past its limit.
// No state, no locks; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::game {

inline constexpr uint64_t kQuestMinBytes = 12;
inline constexpr uint64_t kQuestMaxBytes = 8192;
inline constexpr size_t kTextFileMaxBytes = 4000;

// One quest. The label identifies it: its file name, or the save slot's name.
struct QuestEntry {
    uint32_t id = 0;
    std::string label;
    std::string title;
    std::string description;
    std::vector<uint8_t> data;
    std::filesystem::path file;
    std::filesystem::path picture;
    int pack = -1;

    QuestEntry() = default;
    // title from data (else the label); description and picture empty; no pack.
    QuestEntry(uint32_t id, std::string label, std::vector<uint8_t> data, std::filesystem::path file);
};

enum class PackMode : int32_t { all = 0, choose = 1, off = 2 };

// True with id set when name is "q_" + 1..7 digits + ".quest".
bool parse_quest_file_name(std::string_view name, uint32_t& id);
// Ids 60000..69999 are challenge quests, every other id an event quest.
bool is_challenge_quest(uint32_t id);
// "Challenge" or "Event".
const char* quest_kind_word(uint32_t id);
// The title bytes of a quest's data (length at byte 8, text at 12, NULs trimmed); empty
// when the data holds no usable title.
std::string quest_title(const std::vector<uint8_t>& data);

// "all", "off", else "choose".
const char* pack_mode_name(PackMode mode);
// Exactly "all", "choose" or "off"; anything else gives fallback.
PackMode parse_pack_mode(std::string_view text, PackMode fallback);

// Reads at most limit bytes from the start of a regular file (platform/file_read.h: a FIFO
// is refused, not waited on). Nothing when it cannot be opened or is not a regular file.
// size, when given, receives the file's whole size.
std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& path, uint64_t limit,
                                                     uint64_t* size = nullptr);
// The whole file when it holds at most limit bytes; empty when it cannot be read or is
// larger.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path, uint64_t limit);

// A test whether a picture file can be shown; empty: every existing file can.
using PictureCheck = std::function<bool(const std::filesystem::path&)>;
// folder/base + the first of ".png", ".jpg", ".jpeg", ".webp", ".bmp" that exists and
// passes `usable`; empty when none does. A file that exists but fails does not hide the
// next one.
std::filesystem::path find_picture(const std::filesystem::path& folder, const std::string& base,
                                   const PictureCheck& usable = {});
// The file's first 4000 bytes (cut back to a whole UTF-8 sequence), less a leading byte
// order mark and every carriage return, trailing spaces and line feeds dropped; empty
// when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);
// The quoted value after "field" and the next colon, by plain text search; empty when
// not found. Decodes \n and \t; a backslash before any other character gives that
// character.
std::string json_string_field(std::string_view text, std::string_view field);
// The path's characters as UTF-8.
std::string path_to_utf8(const std::filesystem::path& path);
// The longest prefix of text of at most max_bytes that does not split a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace tnrx::game
