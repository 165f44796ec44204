// The menu mouse tests' world: guest memory with the game object G, the menu object M and
// the start-menu object S laid out, the menu mouse state reset, and a pointer whose
// position, clicks and presses the test sets and records.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "game/boot/boot_notices.h"
#include "game/guest_data.h"
#include "game/menu/menu_frame.h"
#include "game/menu/menu_mouse.h"
#include "runtime/guest_tables.h"
#include "tests/game/game_fixture.h"

namespace tnrx::menu_fixture {

using namespace tnrx::game;
using namespace tnrx::game_fixture;

inline constexpr uint32_t kG = kObjects + 0x1000;
inline constexpr uint32_t kM = kObjects + 0x2000;
inline constexpr uint32_t kS = kObjects + 0x4000;
inline constexpr uint32_t kT = kObjects + 0x8000;

inline void reset_menu_state() { menu_mouse.renew(); }

// A pointer the test drives: position in 1920x1080 space (none when empty), clicks given
// once by the next take_clicks, presses recorded with the menu frame they were made in.
struct FakePointer {
    std::optional<std::pair<float, float>> at;
    int clicks = 0;
    std::vector<std::pair<uint32_t, uint32_t>> presses;  // (menu frame, buttons)
    std::vector<bool> wanted;

    Pointer make() {
        Pointer p;
        p.want_pointer = [this](bool w) { wanted.push_back(w); };
        p.position = [this](float& x, float& y) {
            if (!at) return false;
            x = at->first / 1920.0f;
            y = at->second / 1080.0f;
            return true;
        };
        p.take_clicks = [this] { return std::exchange(clicks, 0); };
        p.press_buttons = [this](uint32_t b) {
            presses.emplace_back(menu_mouse_state().menu_frame.load(), b);
        };
        return p;
    }
};

struct MenuWorld {
    GuestWorld world;
    FakePointer pointer;
    MenuWorld() {
        reset();
        reset_menu_state();
        for (const char* v : {"TNRX_POINTER_SCRIPT", "TNRX_MENU_PROBE", "TNRX_MENU_LEARN", "TNRX_MENU_HUNT",
                              "TNRX_MENU_SNAP"})
            unsetenv(v);
        menu_mouse_state().pointer = pointer.make();
    }
    uint8_t* mem() { return world.mem; }
    // Makes S the start-menu object the boot patch remembers (the game's update with r3 = S).
    void remember_start_menu(uint32_t state) {
        install_boot_notice_skip(false);
        put_word(world.mem, kS + 672, state);
        world.ctx.r[3] = kS;
        guest_027695a0(&world.ctx, world.mem);
    }
    void set_game(bool present, uint8_t b48) {
        put_word(world.mem, kGameObjectWord, present ? kG : 0);
        put_byte(world.mem, kG + 0x48, b48);
    }
    void set_menu(bool present, uint8_t open, uint8_t mode = 0, uint8_t sub = 0, uint8_t key = 0) {
        put_word(world.mem, kMenuObjectWord, present ? kM : 0);
        put_byte(world.mem, kM + 0x4C, open);
        put_byte(world.mem, kM + 0x34, mode);
        put_byte(world.mem, kM + 0x52, sub);
        put_byte(world.mem, kM + 0x35, key);
    }
};

}  // namespace tnrx::menu_fixture
