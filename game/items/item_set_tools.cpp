/*
 * Prints debugging views of the item box by comparing a save file with guest memory and by walking
 * the menu's widget tree. The probe reads the save first, then uses its bytes as search patterns,
 * so the printed offsets show where the same data stands in the running game. The tree walks use
 * an explicit stack and a fixed step limit instead of recursion. The GUI dump and the
 * frame-capture step work on the shared item-set state: one clears its switch there, the other
 * keeps its call counters there.
 */
#include "game/items/item_set_tools.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/guest_data.h"
#include "game/items/item_set_menu.h"
#include "game/items/item_set_state.h"
#include "game/menu/debug/frame_capture.h"
#include "game/quests/save_quests.h"
#include "runtime/memory/guest_memory.h"
#include "platform/env_vars.h"
#include "platform/file_read.h"

namespace tnrx::game {
namespace {

// Both searches in item_sets_probe use this window, and each is given the cap of 16 hits.
constexpr uint32_t kSearchStart = 0x10000000;
constexpr uint32_t kSearchEnd = 0x50000000;
constexpr size_t kMaxHits = 16;

// True when every page of [address, address + size) is committed (the range inside 4 GB).
bool committed(const GuestMemory& memory, uint64_t address, uint32_t size) {
    // The 64-bit sum cannot wrap for a guest address near the top of 4 GB, so the bound check
    // below sees the real end.
    const uint64_t end = address + size;
    if (end > GuestMemory::kSize) return false;
    // Starts at the page that holds address, so a range beginning mid-page and crossing a border
    // tests both pages.
    for (uint64_t page = address & ~uint64_t{GuestMemory::kPageSize - 1}; page < end;
         page += GuestMemory::kPageSize)
        if (!memory.is_guest_committed(static_cast<uint32_t>(page))) return false;
    return true;
}

void print_bytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) std::printf(" %02X", p[i]);
}

struct Walked {
    uint32_t address;
    int depth;
};

// Prints an object list depth first. The sibling is pushed before the child, so the child is
// popped first: an object A with child B and sibling C prints as A, B, C, with B indented one step
// further.
void dump_objects(const uint8_t* mem, uint32_t list, int depth) {
    std::vector<Walked> stack{{list, depth}};
    // The limit of 80 objects also ends the walk when the links form a loop.
    for (int taken = 0; !stack.empty() && taken < 80; ++taken) {
        const Walked o = stack.back();
        stack.pop_back();
        std::printf("  %*sobject %08X vt %08X x %.1f y %.1f\n", 2 * o.depth, "", o.address,
                    word(mem, o.address), single(mem, o.address + 0x80), single(mem, o.address + 0x84));
        if (const uint32_t next = word(mem, o.address + 0x6C)) stack.push_back({next, o.depth});
        if (const uint32_t child = word(mem, o.address + 0x68)) stack.push_back({child, o.depth + 1});
    }
}

}  // namespace

bool menu_probe_enabled() { return tnrx::env::on(tnrx::env::Var::menu_probe); }

std::thread start_probe_thread(ProbeFn probe, std::filesystem::path save_folder, int seconds) {
    return std::thread(
        [probe = std::move(probe), folder = std::move(save_folder), seconds] { probe(folder, seconds); });
}

void item_sets_probe(const std::filesystem::path& save_folder, int seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
    GuestMemory* memory = guest_memory();
    if (memory == nullptr) return;
    const std::filesystem::path path = save_folder / "user1";
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxSaveFileBytes);
    if (!read) {
        // A missing file ends the probe without a word; other read failures are told on stderr.
        if (!read.missing())
            std::fprintf(stderr, "item sets probe: %s\n",
                         tnrx::platform::cannot_read_line(path, read).c_str());
        return;
    }
    const std::vector<uint8_t> save(read.bytes.begin(), read.bytes.end());
    // 220 is 208 + 12, the end of the pouch bytes, which are the furthest ones read from the save
    // below.
    if (save.size() < 220) return;
    const uint8_t* mem = memory->base;
    // The probe runs beside the game: it reads only pages that are committed.
    const uint32_t user = committed(*memory, kUserDataWord, 4) ? word(mem, kUserDataWord) : 0;
    std::printf("item sets probe: sUserData %08X, hunter (+0x38) bytes:", user);
    // Widening user to 64 bits before adding 0x38 keeps the range check from wrapping.
    if (user != 0 && committed(*memory, uint64_t{user} + 0x38, 16)) print_bytes(mem + user + 0x38, 16);
    std::printf("\n  save file hunter bytes:");
    print_bytes(save.data() + 40, 16);
    std::printf("\n  save file pouch:");
    print_bytes(save.data() + 208, 12);
    std::printf("\n");
    // The offsets are unsigned differences read as signed, so a hit 16 bytes below user prints as
    // -16. When user is 0 the offset is simply the hit's own address.
    for (uint32_t a : memory->search_guest_memory(save.data() + 208, 12, kSearchStart, kSearchEnd, kMaxHits))
        std::printf("  pouch pattern at %08X = sUserData%+d, hunter%+d\n", a, static_cast<int32_t>(a - user),
                    static_cast<int32_t>(a - user - 0x38));
    // The pattern starts at the second of the 16 hunter bytes printed above (40 + 1) and covers 7
    // of them.
    for (uint32_t a : memory->search_guest_memory(save.data() + 41, 7, kSearchStart, kSearchEnd, kMaxHits))
        std::printf("  name at %08X = sUserData%+d\n", a, static_cast<int32_t>(a - user));
    std::fflush(stdout);
}

void dump_box_menu_gui(const uint8_t* mem, uint32_t gui) {
    // Cleared before anything is read, so one setting of the switch gives one dump.
    item_set_state().dump_gui = false;
    std::map<uint32_t, std::string> names;
    const std::pair<uint32_t, const char*> arrays[] = {
        {0x2AC, "highlight"}, {0x2B0, "plate"}, {0x2B8, "text"}};
    // Labels the widgets that the three arrays point to, up to eight each, so the tree lines can
    // name them. A widget found in two arrays keeps the label of the later one.
    for (const auto& [offset, name] : arrays) {
        const uint32_t array = word(mem, gui + offset);
        if (array == 0) continue;
        for (uint32_t b = 0; b < 8; ++b)
            if (const uint32_t w = word(mem, array + 4 * b))
                names[w] = std::string(name) + " " + std::to_string(b);
    }
    std::printf("box menu GUI (widget %08X):\n", gui);
    std::vector<Walked> stack;
    if (const uint32_t root = word(mem, gui + 0xF4)) stack.push_back({root, 0});
    // Same order as dump_objects, child before sibling, with a limit of 600 widgets that also
    // stops a looped tree.
    for (int taken = 0; !stack.empty() && taken < 600; ++taken) {
        const Walked w = stack.back();
        stack.pop_back();
        const auto named = names.find(w.address);
        const uint32_t id = word(mem, w.address + 0x4);
        std::printf("  %*s%08X vt %08X id %u flags %08X x %.1f y %.1f %s\n", 2 * w.depth, "", w.address,
                    word(mem, w.address), id, word(mem, w.address + 0x54), single(mem, w.address + 0xA0),
                    single(mem, w.address + 0xA4), named != names.end() ? named->second.c_str() : "");
        // Only widgets with these two ids have their object list printed, indented two steps below
        // the widget's own line.
        if (id == 593 || id == 428)
            if (const uint32_t list = word(mem, w.address + 0xFC)) dump_objects(mem, list, w.depth + 2);
        if (const uint32_t sibling = word(mem, w.address + 0x64)) stack.push_back({sibling, w.depth});
        if (const uint32_t child = word(mem, w.address + 0x60)) stack.push_back({child, w.depth + 1});
    }
}

void gui_test_step(const uint8_t* mem, uint32_t state) {
    ItemSetState& s = item_set_state();
    const bool small = byte(mem, state + 0x2) != 0;
    // The old count is compared, so 29 means the 30th call. The count rises whether or not a
    // callback is set, so a callback stored after that call gets no capture for this box size.
    if (s.gui_test_calls[small ? 1 : 0]++ == 29 && capture_callback_set()) {
        std::printf("gui test: capture (%s box)\n", small ? "small" : "full");
        capture_frame();
    }
}

}  // namespace tnrx::game
