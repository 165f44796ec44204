/*
 * Adds a seventh entry to the item box menu by running the game's own menu update and correcting
 * the menu state around it. Choosing the entry's register or load row swaps the two-row submenu
 * for a chooser of five sets, built from the set file, and while it is open each update goes on to
 * the chooser's own step. That step pages the preview, goes back, or carries out the choice on the
 * file or on guest memory. The mode in the shared item-set state tells these phases apart: 0 no
 * chooser, 1 register, 2 load.
 */
#include "game/items/item_set_menu.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "game/guest_data.h"
#include "game/items/item_box_gui.h"
#include "game/items/item_set_state.h"
#include "game/items/item_set_tools.h"
#include "game/override_calls.h"
#include "game/text/text_overrides.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::game {
namespace {

// The seventh entry's submenu description in the game's data.
constexpr uint32_t kSubmenuCount = 0x10170F3C;
// Index of the first row's text; the rows below take the following ones, so 386 with a count of 2
// gives 386 and 387, and 380 with a count of 5 gives 380 to 384.
constexpr uint32_t kSubmenuText = 0x10170F4C;
constexpr uint32_t kSubmenuHelp = 0x10170F5C;
constexpr uint32_t kHelpCaller = 0x026508C4;  // the menu's help line looks its text up from here
constexpr uint32_t kMaxBoxSlots = 2000;

struct TextRow {
    uint32_t group, index, caller;
    const char* text;
};

// Registered once: the chooser writes only 46/380 to 384 and 47/181 to 185, so these rows need no
// restoring.
const TextRow kInstallerTexts[] = {
    {46, 395, 0, "Item Sets"},
    {46, 386, 0, "Register Item Set"},
    {46, 387, 0, "Load Item Set"},
    {47, 180, kHelpCaller, "Save your pouch as an item set and\r\nrefill it from the Item Box in one go."},
};

// The chooser reuses these two indices for the help of sets 1 and 2, so they are kept apart to be
// registered again when it closes.
const TextRow kHelpTexts[] = {
    {47, 181, kHelpCaller, "Choose a set to register the items\r\nin your pouch as."},
    {47, 182, kHelpCaller, "Choose a set: your pouch goes into the\r\nItem Box and the set comes out of it."},
};

// Where the entry at cursor c stands in the displayed list, and back.
constexpr int kPosition[7] = {0, 1, 2, 4, 5, 6, 3};
// The inverse of kPosition, so the two must change together: entry 6 is shown at position 3,
// between entries 2 and 3.
constexpr int kEntryAt[7] = {0, 1, 2, 6, 3, 4, 5};

std::string item_name(GuestContext* ctx, uint8_t* mem, uint16_t item) {
    const uint32_t text = call_saved(ctx, mem, guest_0205ad00, {4, item});
    std::string name;
    if (text == 0) return name;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint8_t c = byte(mem, text + i);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// The cap bounds how much guest memory is read and copied, whatever count the game returns.
uint32_t box_slot_count(GuestContext* ctx, uint8_t* mem, uint32_t user, uint32_t hunter) {
    return std::min(call_saved(ctx, mem, guest_0219880c, {user, hunter}), kMaxBoxSlots);
}

// The game steps the cursor by entry number; this redoes the step in displayed order. A difference
// of 1 or 6 modulo 7 is one step forward or back, and other jumps are left alone. From 2 to 3
// becomes position 2 to 3, which is entry 6. The short menu has only positions 0 to 3, so a step
// forward from entry 6 wraps to entry 0 there.
void reorder_cursor(uint8_t* mem, uint32_t state, uint16_t before) {
    const int after = half(mem, state + 0x6);
    const int d = ((after - static_cast<int>(before)) % 7 + 7) % 7;
    const int move = d == 1 ? 1 : d == 6 ? -1 : 0;
    if (move == 0) return;
    const int positions = byte(mem, state + 0x2) != 0 ? 4 : 7;
    const int p = std::min(kPosition[before], positions - 1);
    put_half(mem, state + 0x6, static_cast<uint16_t>(kEntryAt[(p + move + positions) % positions]));
}

// Builds all five titles, help texts and previews up front from one read of the file, then points
// the submenu at them. The submenu row picked decides the mode: row 0 registers, row 1 loads.
void open_chooser(GuestContext* ctx, uint8_t* mem, uint32_t state) {
    ItemSetState& s = item_set_state();
    const int mode = half(mem, state + 0x8) != 0 ? 2 : 1;
    const PouchInfo info = current_pouch(ctx, mem);
    const ItemSets sets = read_item_sets();
    const char* empty_help =
        mode == 2 ? "No items registered in this set." : "Empty. Register your pouch here.";
    for (int k = 0; k < 5; ++k) {
        const auto found = sets.find(item_set_key(info, k));
        std::vector<std::string> names, entries;
        if (found != sets.end()) {
            for (const ItemSlot& slot : found->second) {
                if (slot.item == 0) continue;
                names.push_back(item_name(ctx, mem, slot.item));
                entries.push_back(names.back() + " x" + std::to_string(slot.count));
            }
        }
        register_text_override(46, 380 + k, item_set_title(k, names));
        register_text_override(47, 181 + k,
                               entries.empty() ? std::string(empty_help) : item_set_help_text(entries),
                               kHelpCaller);
        std::vector<ItemSlot>& preview = s.previews[k];
        // Starts blank at the pouch's size, so an unregistered set shows as empty slots and a
        // stored line of another length is cut or padded.
        preview.assign(info.slots, ItemSlot{});
        if (found == sets.end() || info.pouch == 0) continue;
        if (mode == 1) {
            std::copy_n(found->second.begin(), std::min<size_t>(found->second.size(), preview.size()),
                        preview.begin());
        } else {
            const uint32_t user = word(mem, kUserDataWord);
            const uint32_t n = box_slot_count(ctx, mem, user, info.hunter);
            // A load preview shows the pouch as it would be after loading, shortages and leftovers
            // included, not the set as stored.
            preview = match_item_set(read_guest_slots(mem, info.pouch, info.slots),
                                     read_guest_slots(mem, user + kItemBoxOffset, n), found->second)
                          .pouch;
        }
    }
    s.chooser_pouch = info.pouch;
    s.chooser_slots = info.slots;
    s.shown_preview = -1;
    s.page = 0;
    put_half(mem, kSubmenuCount, 5);
    put_half(mem, kSubmenuText, 380);
    put_half(mem, state + 0xE, 5);
    put_half(mem, state + 0x8, 0);
    s.mode = mode;
    play_menu_sound(ctx, mem, 5);
    // Clears the confirm result, so that the caller does not act on an entry that only opened the
    // chooser.
    ctx->r[3] = 0;
}

// Puts the two-row submenu back with the cursor on the row that opened the chooser. The mode is
// taken before it is reset because that row depends on it.
void close_chooser(uint8_t* mem, uint32_t state) {
    ItemSetState& s = item_set_state();
    const int mode = std::exchange(s.mode, 0);
    register_item_set_help();
    put_half(mem, kSubmenuCount, 2);
    put_half(mem, kSubmenuText, 386);
    put_half(mem, state + 0xE, 2);
    put_half(mem, state + 0x8, mode == 2 ? 1 : 0);
}

void register_set(GuestContext* ctx, uint8_t* mem, int set) {
    const PouchInfo info = current_pouch(ctx, mem);
    if (info.pouch == 0) return;
    std::optional<ItemSets> read = read_item_sets_for_rewrite();
    ItemSets sets = read ? std::move(*read) : ItemSets{};
    // The whole file is rewritten, so the sets of the other keys are carried along and only this
    // one is replaced.
    std::vector<ItemSlot>& slots = sets[item_set_key(info, set)];
    slots = read_guest_slots(mem, info.pouch, info.slots);
    const auto count =
        std::count_if(slots.begin(), slots.end(), [](const ItemSlot& x) { return x.item != 0; });
    tnrx::platform::WriteError failure;
    // With no readable text the map holds just this set; writing it would wipe the others, so the
    // write is skipped and failure stays unset.
    if (!read || !write_item_sets(sets, &failure)) {
        play_menu_sound(ctx, mem, 2);
        // A file that could not be read whole is not written: there is no write to name.
        report_item_sets(failure ? "Couldn't save the item set: " + tnrx::platform::cannot_write_line(failure)
                                 : std::string("Couldn't save the item set"));
        return;
    }
    play_menu_sound(ctx, mem, 5);
    report_item_sets("Item set " + std::to_string(set + 1) + " registered (" + std::to_string(count) +
                     (count == 1 ? " item, " : " items, ") +
                     (info.gunner ? "Gunner's Pouch)" : "Blademaster's Pouch)"));
}

void load_set(GuestContext* ctx, uint8_t* mem, int set) {
    const PouchInfo info = current_pouch(ctx, mem);
    if (info.pouch == 0) return;
    const ItemSets sets = read_item_sets();
    const auto found = sets.find(item_set_key(info, set));
    if (found == sets.end()) {
        play_menu_sound(ctx, mem, 2);
        report_item_sets("Item set " + std::to_string(set + 1) + " is empty");
        return;
    }
    const uint32_t user = word(mem, kUserDataWord);
    const uint32_t n = box_slot_count(ctx, mem, user, info.hunter);
    const uint32_t box = user + kItemBoxOffset;
    // Both results are complete before guest memory is written, as the match needs the pouch and
    // box as they were.
    const MatchResult result = match_item_set(read_guest_slots(mem, info.pouch, info.slots),
                                              read_guest_slots(mem, box, n), found->second);
    write_guest_slots(mem, box, result.box);
    write_guest_slots(mem, info.pouch, result.pouch);
    play_menu_sound(ctx, mem, 5);
    std::string text = "Item set " + std::to_string(set + 1) + " loaded";
    if (result.missing > 0) text += " - " + std::to_string(result.missing) + " missing (not in the Item Box)";
    report_item_sets(text);
}

// Runs after the game's update and compares the submenu flag at state + 0xA from before and after
// it. Staying 0 means that the submenu is not open, so the chooser is dropped; 1 to 0 without a
// confirm means the player backed out; a result of 1 on entry 6 is a chosen set.
void chooser_step(GuestContext* ctx, uint8_t* mem, uint32_t object, uint32_t state, uint16_t flag_before) {
    ItemSetState& s = item_set_state();
    if (flag_before == 1) {
        const uint32_t pressed = call_saved(ctx, mem, guest_0221a430, {object, 0});
        if (s.chooser_slots >= 9 && (pressed & 0xC) != 0) {
            // Eight slots a page, rounded up: 24 slots give 3 pages, 32 give 4. Paging back adds
            // pages - 1 since the unsigned page cannot go below 0: from page 0 of 3 it gives 2.
            const uint32_t pages = (s.chooser_slots + 7) / 8;
            s.page = (pressed & 0x8) != 0 ? (s.page + 1) % pages : (s.page + pages - 1) % pages;
            play_menu_sound(ctx, mem, 6);
        }
    }
    const uint16_t flag_after = half(mem, state + 0xA);
    if (flag_before == 0 && flag_after == 0) {
        close_chooser(mem, state);
        return;
    }
    if (flag_before == 1 && flag_after == 0 && ctx->r[3] == 0) {
        close_chooser(mem, state);
        // Raising the flag again makes backing out lead to the register and load rows instead of
        // closing the submenu as well.
        put_half(mem, state + 0xA, 1);
        return;
    }
    if (ctx->r[3] == 1 && half(mem, state + 0x6) == 6) {
        // Read before close_chooser, which overwrites this row and resets the mode.
        const int set = half(mem, state + 0x8);
        if (s.mode == 1) register_set(ctx, mem, set);
        else load_set(ctx, mem, set);
        close_chooser(mem, state);
        put_half(mem, state + 0xA, 0);
        ctx->r[3] = 0;
    }
}

}  // namespace

void register_item_set_help() {
    for (const TextRow& row : kHelpTexts) register_text_override(row.group, row.index, row.text, row.caller);
}

void item_box_menu_override(GuestContext* ctx, uint8_t* mem) {
    ItemSetState& s = item_set_state();
    // Taken before the game's body runs, which leaves its result in the same register.
    const uint32_t object = ctx->r[3];
    const uint32_t state = object + 0x6F10;
    if (!s.submenu_patched) {
        put_half(mem, kSubmenuCount, 2);
        put_half(mem, kSubmenuText, 386);
        put_half(mem, kSubmenuHelp, 180);
        s.submenu_patched = true;
    }
    // The new entry has index 6, so the count must be 7 even in the short menu of 3;
    // reorder_cursor keeps the cursor off entries 3 to 5 there. Other counts are left as they are.
    const uint16_t entries = byte(mem, state + 0x2) != 0 ? 3 : 6;
    if (half(mem, state + 0xC) == entries) put_half(mem, state + 0xC, 7);
    const uint16_t cursor_before = half(mem, state + 0x6);
    const uint16_t flag_before = half(mem, state + 0xA);
    guest_021f0e7c_body(ctx, mem);
    // Only for moves in the main list, not in the submenu; the check on cursor_before also keeps
    // it inside kPosition.
    if (flag_before == 0 && half(mem, state + 0xA) == 0 && half(mem, state + 0xC) == 7 &&
        cursor_before <= 6 && half(mem, state + 0x6) != cursor_before)
        reorder_cursor(mem, state, cursor_before);
    if (s.mode == 0) {
        // Returning here keeps the press that opens the chooser from also choosing a set in the
        // same update.
        if (ctx->r[3] == 1 && half(mem, state + 0x6) == 6) open_chooser(ctx, mem, state);
        return;
    }
    chooser_step(ctx, mem, object, state, flag_before);
}

// Fills lines greedily; an entry too long for 40 characters gets a line to itself. per_line
// remembers how many entries each line took, for the count of those left out.
std::string item_set_help_text(const std::vector<std::string>& entries) {
    std::vector<std::string> lines;
    std::vector<size_t> per_line;
    for (const std::string& entry : entries) {
        if (!lines.empty() && lines.back().size() + 2 + entry.size() <= 40) {
            lines.back() += ", " + entry;
            ++per_line.back();
        } else {
            lines.push_back(entry);
            per_line.push_back(1);
        }
    }
    std::string text;
    if (lines.size() <= 3) {
        for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? ",\r\n" : "");
        return text;
    }
    text = lines[0] + ",\r\n" + lines[1] + ",\r\n";
    // With 10 entries, 3 on the first line and 2 on the second, this reads "5 more".
    return text + " ... (" + std::to_string(entries.size() - per_line[0] - per_line[1]) + " more)";
}

std::string item_set_title(int set, const std::vector<std::string>& names) {
    std::string title = "Set " + std::to_string(set + 1);
    if (names.empty()) return title + " (empty)";
    std::string name = names.front();
    // A 16-byte name stays whole, since 15 bytes and the "." would be no shorter.
    if (name.size() > 16) {
        // Back off to the start of a UTF-8 sequence so the cut never leaves half a character.
        size_t cut = 15;
        while (cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + ".";
    }
    return title + ": " + name;
}

void install_item_sets(const std::filesystem::path& save_folder,
                       std::function<void(const std::string&)> notify) {
    ItemSetState& s = item_set_state();
    if (const char* value = tnrx::env::value(tnrx::env::Var::itemset_probe)) {
        // A negative delay waits no time at all.
        const int32_t seconds = tnrx::env::read_i32(value, 10);
        start_probe_thread(item_sets_probe, save_folder, std::clamp(seconds, 0, 1 << 30)).detach();
    }
    if (tnrx::env::on(tnrx::env::Var::dump_gui)) s.dump_gui = true;
    if (tnrx::env::on(tnrx::env::Var::gui_test)) s.gui_test = true;
    s.path = save_folder / "vanteo-item-sets.ini";
    s.notify = std::move(notify);
    for (const TextRow& row : kInstallerTexts)
        register_text_override(row.group, row.index, row.text, row.caller);
    register_item_set_help();
    // The hooks come after the path, the message sink and the texts that the overrides rely on.
    set_hook(0x021F0E7C, item_box_menu_override);
    set_hook(0x026A6B80, box_menu_gui_override);
    set_hook(0x02687D38, item_set_list_override);
    set_hook(0x02AE1E40, box_row_shift_override);
}

}  // namespace tnrx::game
