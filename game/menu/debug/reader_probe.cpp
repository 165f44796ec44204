// Reader learning and the probe: which guest code read the directions in a menu frame,
// and the watched fields of the game's menu objects.
#include <cstdio>

#include "game/menu/debug/committed_reads.h"
#include "game/menu/debug/frame_capture.h"
#include "game/menu/debug/menu_debug.h"
#include "game/menu/menu_frame.h"
#include "game/menu/menu_mouse.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kIdObjectWord = 0x10314578;
constexpr uint32_t kLobbyObjectWord = 0x103147A0;

// A watched field: the word at global gives the object, and offset leads to the field in it. The
// start value 0xFFFFFFFF of last cannot equal a one-byte value, so the first readable byte is
// always printed.
struct ProbeWatch {
    const char* name;
    uint32_t global;
    uint32_t offset;
    uint32_t width;
    uint32_t last;
};

ProbeWatch g_watches[] = {
    {"game+48", kGameObjectWord, 0x48, 1, 0xFFFFFFFF},
    {"menu+34", kMenuObjectWord, 0x34, 1, 0xFFFFFFFF},
    {"menu+35", kMenuObjectWord, 0x35, 1, 0xFFFFFFFF},
    {"menu+4C", kMenuObjectWord, 0x4C, 1, 0xFFFFFFFF},
    {"id+354", kIdObjectWord, 0x354, 4, 0xFFFFFFFF},
    {"id+368", kIdObjectWord, 0x368, 4, 0xFFFFFFFF},
    {"lobby+5450", kLobbyObjectWord, 0x5450, 1, 0xFFFFFFFF},
    {"lobby+6F10", kLobbyObjectWord, 0x6F10, 1, 0xFFFFFFFF},
    {"menu+59", kMenuObjectWord, 0x59, 1, 0xFFFFFFFF},
    {"menu+52", kMenuObjectWord, 0x52, 1, 0xFFFFFFFF},
    {"menu+204", kMenuObjectWord, 0x204, 4, 0xFFFFFFFF},
};

// Returns 0 for a missing object or unreadable byte too, which callers cannot tell from a stored
// 0.
uint32_t object_byte(const uint8_t* mem, uint32_t object, uint32_t offset) {
    return object == 0 ? 0 : read_committed(mem, object + offset, 1).value_or(0);
}

void print_set(const std::set<uint32_t>& values) {
    for (uint32_t v : values) std::printf(" %08X", v);
    std::printf("\n");
}

}  // namespace

// Notes readers not met before and, 30 frames later, prints them and requests a capture.
void learn_readers(const uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t frame = s.menu_frame.load();
    const uint32_t menu = committed_object(mem, kMenuObjectWord);
    uint32_t key = 0;
    // Packs the open menu's three bytes into one made-up reader value: 1 at 0x34, 2 at 0x52 and 5
    // at 0x35 give 0xF0010205. The high part keeps it nonzero, so 0 can mean that no menu is open.
    if (menu != 0 && object_byte(mem, menu, 0x4C) != 0)
        key = 0xF0000000u + (object_byte(mem, menu, 0x34) << 16) + (object_byte(mem, menu, 0x52) << 8) +
              object_byte(mem, menu, 0x35);
    {
        std::lock_guard lock(s.readers_mutex);
        // Inserted only when it changes, so a menu that merely stays open does not add its key
        // every frame.
        if (key != 0 && key != s.learn_key) s.direction_readers.insert(key);
        if (!s.direction_readers.empty()) {
            s.learn_idle = 0;
            for (uint32_t reader : s.direction_readers) {
                // Each new reader saves the whole current set and sets the capture to 30 frames
                // from now, so another new one in that time postpones it and replaces the set.
                if (!s.learned_readers.insert(reader).second) continue;
                s.shot_readers = s.direction_readers;
                s.shot_frame = frame + 30;
            }
        } else if (++s.learn_idle >= 61) {
            s.learned_readers.clear();
        }
    }
    s.learn_key = key;
    // A shot_frame of 0 means that no capture is waiting. The saved set is printed because the
    // live one has been emptied since.
    if (s.shot_frame != 0 && s.shot_frame == frame) {
        s.shot_frame = 0;
        const uint32_t lobby = committed_object(mem, kLobbyObjectWord);
        std::printf("menu learn: frame %u, lobby mode %u, screenshot; directions read by:", frame,
                    object_byte(mem, lobby, 0x5450));
        print_set(s.shot_readers);
        std::fflush(stdout);
        capture_frame();
    }
}

void probe_watches(const uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t frame = s.menu_frame.load();
    for (ProbeWatch& w : g_watches) {
        const uint32_t object = committed_object(mem, w.global);
        if (object == 0) continue;
        const std::optional<uint32_t> value = read_committed(mem, object + w.offset, w.width);
        // An unreadable field leaves last alone, so the same value is not printed again when it
        // becomes readable.
        if (!value || *value == w.last) continue;
        w.last = *value;
        std::printf("menu probe: frame %u %s = %X\n", frame, w.name, *value);
    }
    std::lock_guard lock(s.readers_mutex);
    // A change to an empty set is printed as well, with no values after the colon.
    if (s.direction_readers != s.readers_printed) {
        std::printf("menu probe: frame %u directions read by:", frame);
        print_set(s.direction_readers);
        s.readers_printed = s.direction_readers;
    }
}

void clear_direction_readers() {
    MenuMouseState& s = menu_mouse_state();
    std::lock_guard lock(s.readers_mutex);
    s.direction_readers.clear();
}

// Learning and probing must come before the clearing, which leaves the set to collect the next
// frame's readers alone. The live marks come before the hunt so that a start set in this frame
// takes its snapshot at once.
void run_menu_debug_tools(uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    if (s.learn) learn_readers(mem);
    if (s.probe) probe_watches(mem);
    clear_direction_readers();
    if (s.hunt_live) hunt_live_marks(mem);
    memory_hunt(mem);
    write_snapshot(mem);
}

}  // namespace tnrx::game
