#include "game/items/item_set_file.h"

#include <cstdio>
#include <filesystem>

#include "game/guest_data.h"
#include "game/items/item_set_state.h"
#include "game/override_calls.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/text_lines.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {
namespace {

constexpr char kHeader[] =
    "# Vanteo item sets (in the game: Item Box -> Item Sets): "
    "<hunter name>/<pouch>#<set>=item:count per pouch slot";

std::vector<ItemSlot> parse_slots(std::string_view value) {
    std::vector<ItemSlot> slots;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        const std::string piece(
            value.substr(start, comma == std::string_view::npos ? value.npos : comma - start));
        unsigned item = 0, count = 0;
        // A fixed format over the piece: sign and leading white space accepted, tail ignored.
        if (std::sscanf(piece.c_str(), "%u:%u", &item, &count) == 2)
            slots.push_back({static_cast<uint16_t>(item), static_cast<uint16_t>(count)});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return slots;
}

// A hunter's name may hold what the line format gives a meaning ("=" ends the key, a
// leading "#" makes a comment, a line break ends the line): such characters, and "%"
// itself, are written as "%" and two hex digits, so that every key reads back.
bool escaped_in_key(char c, size_t at) {
    return c == '%' || c == '=' || c == '\n' || c == '\r' || (c == '#' && at == 0);
}

std::string encode_key(const std::string& key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (!escaped_in_key(c, i)) {
            out += c;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 15];
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only the escapes encode_key writes are read as escapes: any other "%" is a "%" of a
// file written before names were escaped.
std::string decode_key(std::string_view key) {
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '%' && i + 2 < key.size() && hex_digit(key[i + 1]) >= 0 && hex_digit(key[i + 2]) >= 0) {
            const char c = static_cast<char>(hex_digit(key[i + 1]) * 16 + hex_digit(key[i + 2]));
            if (escaped_in_key(c, out.size())) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += key[i];
    }
    return out;
}

}  // namespace

ItemSets parse_item_sets(std::string_view text) {
    ItemSets sets;
    tnrx::platform::for_each_line(text, [&sets](int, std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        // The set number's "#" is never escaped: a key without one means set 1.
        const std::string_view raw = line.substr(0, equals);
        std::string key = decode_key(raw);
        if (raw.find('#') == std::string_view::npos) key += "#1";
        sets[std::move(key)] = parse_slots(line.substr(equals + 1));
    });
    return sets;
}

std::string format_item_sets(const ItemSets& sets) {
    std::string text = kHeader;
    text += '\n';
    for (const auto& [key, slots] : sets) {
        text += encode_key(key);
        text += '=';
        for (size_t i = 0; i < slots.size(); ++i) {
            if (i != 0) text += ',';
            text += std::to_string(slots[i].item);
            text += ':';
            text += std::to_string(slots[i].count);
        }
        text += '\n';
    }
    return text;
}

namespace {

// The file's text: "" when it does not exist, nothing when it exists but cannot be read
// whole (told once on stderr until the reason changes: the menu reads it at every use).
std::optional<std::string> read_item_set_text(const std::filesystem::path& path) {
    tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxItemSetFile);
    std::string& told = item_set_state().told_unread;
    if (read || read.missing()) {
        told.clear();
        if (read) return std::move(read.bytes);
        return std::string();
    }
    const std::string line = tnrx::platform::cannot_read_line(path, read, "no item sets are read from it");
    if (line != told) std::fprintf(stderr, "%s\n", line.c_str());
    told = line;
    return std::nullopt;
}

}  // namespace

ItemSets read_item_sets() {
    const std::optional<std::string> text = read_item_set_text(item_set_state().path);
    return text ? parse_item_sets(*text) : ItemSets{};
}

std::optional<ItemSets> read_item_sets_for_rewrite() {
    const std::optional<std::string> text = read_item_set_text(item_set_state().path);
    if (!text) return std::nullopt;
    return parse_item_sets(*text);
}

bool write_item_sets(const ItemSets& sets, tnrx::platform::WriteError* failure) {
    return tnrx::platform::hand_on(tnrx::platform::write_file(item_set_state().path, format_item_sets(sets)),
                                   failure);
}

PouchInfo current_pouch(GuestContext* ctx, uint8_t* mem) {
    PouchInfo info;
    const uint32_t user = word(mem, kUserDataWord);
    if (user == 0) return info;
    info.hunter = user + 0x38;
    info.gunner = call_saved(ctx, mem, guest_02199e48, {user, info.hunter}) != 0;
    info.pouch = info.gunner ? user + 0x140 : user + 0xE0;
    info.slots = info.gunner ? 32 : 24;
    std::string name;
    for (uint32_t i = 0; i < 24; ++i) {
        const uint8_t c = byte(mem, user + 0x3B + i);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    if (name.empty()) name = "hunter";
    info.key_base = name + (info.gunner ? "/gunner" : "/blademaster");
    return info;
}

std::string item_set_key(const PouchInfo& info, int set) {
    return info.key_base + "#" + std::to_string(set + 1);
}

std::vector<ItemSlot> read_guest_slots(const uint8_t* mem, uint32_t address, uint32_t count) {
    std::vector<ItemSlot> slots(count);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = {half(mem, address + 4 * i), half(mem, address + 4 * i + 2)};
    return slots;
}

void write_guest_slots(uint8_t* mem, uint32_t address, const std::vector<ItemSlot>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint32_t a = address + 4 * static_cast<uint32_t>(i);
        put_half(mem, a, slots[i].item);
        put_half(mem, a + 2, slots[i].count);
    }
}

}  // namespace tnrx::game
