/*
 * Reads quest files and the texts and pictures beside them. File names give ids, the quest data
 * gives a title, and QuestEntry falls back to its label when there is none. read_file_prefix does
 * the bounded reading for both read_file_bytes, which refuses longer files, and read_text_file,
 * which cuts them. Failures come back as false, no value or an empty result.
 */
#include "game/quests/quest_files.h"

#include <system_error>

#include "platform/file_read.h"

namespace tnrx::game {

QuestEntry::QuestEntry(uint32_t id_, std::string label_, std::vector<uint8_t> data_,
                       std::filesystem::path file_)
    : id(id_), label(std::move(label_)), data(std::move(data_)), file(std::move(file_)) {
    // Uses the member, as the parameter data_ has already been moved from.
    title = quest_title(data);
    if (title.empty()) title = label;
}

bool parse_quest_file_name(std::string_view name, uint32_t& id) {
    // The shortest valid name is "q_" with one digit and ".quest", 9 characters.
    if (name.size() < 9 || !name.starts_with("q_")) return false;
    const size_t dot = name.find('.');
    // Allows one to seven digits, so the value cannot overflow. "q_60001.quest" has its dot at 7
    // and gives 60001.
    if (dot == std::string_view::npos || dot < 3 || dot > 9) return false;
    if (name.substr(dot) != ".quest") return false;
    uint32_t value = 0;
    for (size_t i = 2; i < dot; ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // Written only on success; a rejected name leaves the caller's id unchanged.
    id = value;
    return true;
}

bool is_challenge_quest(uint32_t id) { return id >= 60000 && id <= 69999; }

const char* quest_kind_word(uint32_t id) { return is_challenge_quest(id) ? "Challenge" : "Event"; }

std::string quest_title(const std::vector<uint8_t>& data) {
    // A little-endian length at offset 8 is followed by the text at 12. Bytes 05 00 00 00 mean
    // five characters and need at least 17 bytes of data.
    if (data.size() < 12) return {};
    const uint32_t length =
        uint32_t(data[8]) | uint32_t(data[9]) << 8 | uint32_t(data[10]) << 16 | uint32_t(data[11]) << 24;
    if (length < 1 || length > 200 || data.size() < 12 + uint64_t(length)) return {};
    // Zero padding at the end is dropped; a title of only zeros becomes empty.
    size_t end = 12 + length;
    while (end > 12 && data[end - 1] == 0) --end;
    return std::string(data.begin() + 12, data.begin() + static_cast<std::ptrdiff_t>(end));
}

const char* pack_mode_name(PackMode mode) {
    if (mode == PackMode::all) return "all";
    if (mode == PackMode::off) return "off";
    return "choose";
}

// The match is exact and case-sensitive; other text, the empty one included, gives the fallback.
PackMode parse_pack_mode(std::string_view text, PackMode fallback) {
    if (text == "all") return PackMode::all;
    if (text == "choose") return PackMode::choose;
    if (text == "off") return PackMode::off;
    return fallback;
}

std::optional<std::vector<uint8_t>> read_file_prefix(const std::filesystem::path& path, uint64_t limit,
                                                     uint64_t* size) {
    const tnrx::platform::FileRead read =
        tnrx::platform::read_regular_file(path, limit, tnrx::platform::BeyondLimit::first_bytes);
    if (!read) return std::nullopt;
    if (size) *size = read.size;
    return std::vector<uint8_t>(read.bytes.begin(), read.bytes.end());
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path, uint64_t limit) {
    uint64_t size = 0;
    std::optional<std::vector<uint8_t>> bytes = read_file_prefix(path, limit, &size);
    // The size is that of the whole file, so a file over the limit gives nothing instead of a cut
    // part. An empty result can also mean an empty file.
    if (!bytes || size > limit) return {};
    return std::move(*bytes);
}

std::filesystem::path find_picture(const std::filesystem::path& folder, const std::string& base,
                                   const PictureCheck& usable) {
    // The order is the preference: with both a .png and a .jpg present, the .png is tried first.
    static constexpr const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".webp", ".bmp"};
    for (const char* ext : kExtensions) {
        std::filesystem::path candidate = folder / (base + ext);
        std::error_code ec;
        // The error code form makes a failed lookup count as absent instead of throwing, and an
        // empty check accepts any existing file.
        if (std::filesystem::exists(candidate, ec) && (!usable || usable(candidate))) return candidate;
    }
    return {};
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The text is longer than max_bytes here, so reading the byte at the cut itself is valid.
    size_t end = max_bytes;
    // Back up over continuation bytes to the lead byte of the sequence the cut falls in.
    size_t lead = end;
    while (lead > 0 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80 && end - lead < 3) --lead;
    const uint8_t c = static_cast<uint8_t>(text[lead]);
    if ((c & 0xC0) != 0x80 && lead < end) {
        // The lead byte tells the length of its sequence. For bytes 61 C3 A9 cut at 2, the lead is
        // C3 at 1 and needs 2 bytes, reaching 3, so the cut moves back to 1.
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (lead + need > end) end = lead;
    }
    return text.substr(0, end);
}

std::string read_text_file(const std::filesystem::path& path) {
    // One byte more than kept, so that a cut sequence is seen as cut.
    std::optional<std::vector<uint8_t>> bytes = read_file_prefix(path, kTextFileMaxBytes + 3);
    if (!bytes) return {};
    const std::string all(bytes->begin(), bytes->end());
    std::string_view kept = utf8_prefix(all, kTextFileMaxBytes);
    // The byte order mark is removed after the cut, so it counts towards the limit.
    if (kept.size() >= 3 && kept.starts_with("\xEF\xBB\xBF")) kept.remove_prefix(3);
    std::string text;
    text.reserve(kept.size());
    for (char c : kept)
        if (c != '\r') text.push_back(c);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

// A text search, not a full parser: the first place where the quoted name occurs is used, at
// whatever depth. A missing name, colon or opening quote gives an empty string.
std::string json_string_field(std::string_view text, std::string_view field) {
    const std::string quoted = "\"" + std::string(field) + "\"";
    const size_t at = text.find(quoted);
    if (at == std::string_view::npos) return {};
    const size_t colon = text.find(':', at + quoted.size());
    if (colon == std::string_view::npos) return {};
    const size_t open = text.find('"', colon + 1);
    if (open == std::string_view::npos) return {};
    std::string value;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') break;
        if (c == '\\' && i + 1 < text.size()) {
            // Stepping over the escaped character here keeps an escaped quote from ending the
            // value.
            const char e = text[++i];
            value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
            continue;
        }
        value.push_back(c);
    }
    return value;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // u8string holds char8_t, which std::string does not take directly, so the bytes are copied
    // one by one.
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace tnrx::game
