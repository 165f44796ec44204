// The item-set file vanteo-item-sets.ini (one "key=item:count,..." line per set, keys
// "<hunter name>/<pouch>#<set>", in which "%", "=", line breaks and a leading "#" are
// written as "%" and two hex digits) and the game state that names the playing hunter's keys.
// Called on the guest thread that runs the item box menu, one call at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_write.h"
#include "runtime/guest_context.h"

namespace tnrx::game {

// One pouch or Item Box slot (item 0 = empty); in guest memory two big-endian u16.
struct ItemSlot {
    uint16_t item = 0;
    uint16_t count = 0;
    bool operator==(const ItemSlot&) const = default;
};

// Set key -> the set's slots in pouch order; byte-wise key order.
using ItemSets = std::map<std::string, std::vector<ItemSlot>>;

// The pouch in use; all zero and an empty key_base while the game has no user data.
struct PouchInfo {
    uint32_t hunter = 0;  // guest address of the hunter record
    uint32_t pouch = 0;   // guest address of the pouch's first slot
    uint32_t slots = 0;   // 24 or 32
    bool gunner = false;
    std::string key_base;  // the set key up to, not including, "#"
};

inline constexpr uint32_t kUserDataWord = 0x10315F50;  // sUserData
inline constexpr uint32_t kItemBoxOffset = 0x1C0;

// The sets of a file's text (lines ending in LF, a trailing CR dropped; comments, lines
// without "=" and malformed pairs skipped; a key without "#" means set 1; the last of
// equal keys wins).
ItemSets parse_item_sets(std::string_view text);
// The file's text for the sets: the header line, then one line per set, LF endings.
std::string format_item_sets(const ItemSets& sets);

// Largest item-set file read; a bigger one counts as unreadable.
inline constexpr uint64_t kMaxItemSetFile = 16u << 20;

// The sets of the file at the mod's path; empty when it is missing or unreadable.
ItemSets read_item_sets();
// The same for a rewrite: nothing when the file exists but cannot be read whole (not a
// regular file, too large, a read error), since rewriting it would lose its sets.
std::optional<ItemSets> read_item_sets_for_rewrite();
// Replaces the file with the sets through a temporary file, a flush and a rename (the old
// file stays whole on failure); false on failure, with its path and errno in *failure.
bool write_item_sets(const ItemSets& sets, tnrx::platform::WriteError* failure = nullptr);

// Reads the game's user data and asks the game which pouch the hunter uses; ctx is the
// same afterwards.
PouchInfo current_pouch(GuestContext* ctx, uint8_t* mem);
// key_base, "#" and set + 1.
std::string item_set_key(const PouchInfo& info, int set);

// count slots read from / written to guest memory at address (4 bytes a slot).
std::vector<ItemSlot> read_guest_slots(const uint8_t* mem, uint32_t address, uint32_t count);
void write_guest_slots(uint8_t* mem, uint32_t address, const std::vector<ItemSlot>& slots);

}  // namespace tnrx::game
