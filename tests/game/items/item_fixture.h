// The item-set tests' world: guest memory with the game's user data (hunter name, both
// pouches, the Item Box), the item box menu object and its state block, item names, and
// fake bodies for the game functions the mod calls, each call recorded with its arguments.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/guest_data.h"
#include "game/items/item_set_file.h"
#include "game/items/item_set_menu.h"
#include "game/items/item_set_state.h"
#include "game/menu/menu_mouse.h"
#include "runtime/guest_tables.h"
#include "tests/game/game_fixture.h"
#include "tests/game/menu_fixture.h"

namespace tnrx::item_fixture {

using namespace tnrx::game;
using namespace tnrx::game_fixture;

inline constexpr uint32_t kUser = kObjects + 0x10000;
inline constexpr uint32_t kMenu = kObjects + 0x40000;
inline constexpr uint32_t kState = kMenu + 0x6F10;
inline constexpr uint32_t kNames = kObjects + 0x80000;  // item i's name at kNames + 0x50 * i
inline constexpr uint32_t kBox = kUser + 0x1C0;
inline constexpr uint32_t kBladePouch = kUser + 0xE0;
inline constexpr uint32_t kGunPouch = kUser + 0x140;

// One recorded call of a fake body: its address and r3 upwards.
struct Call {
    uint32_t address;
    std::vector<uint32_t> args;
    bool operator==(const Call&) const = default;
};

inline void reset_item_state() { item_set_module.renew(); }

struct ItemWorld {
    GuestWorld world;
    std::vector<Call> log;
    std::vector<uint32_t> sounds;
    bool gunner = true;
    uint32_t box_slots = 100;
    uint8_t* mem = nullptr;

    ItemWorld() {
        reset();
        reset_item_state();
        tnrx::menu_fixture::reset_menu_state();
        mem = world.mem;
        put_word(mem, kUserDataWord, kUser);
        set_name("Aki");
        program(0x02199E48, [this](GuestContext* c, uint8_t*) { c->r[3] = gunner ? 1 : 0; });
        program(0x0219880C, [this](GuestContext* c, uint8_t*) { c->r[3] = box_slots; });
        program(0x0205AD00, [](GuestContext* c, uint8_t* m) {
            const uint32_t item = c->r[4];
            c->r[3] = m[kNames + 0x50 * item] != 0 ? kNames + 0x50 * item : 0;
        });
        program(0x020BFC74, [this](GuestContext* c, uint8_t*) { sounds.push_back(c->r[4]); });
    }

    // Records every call of the plain function at address with n argument registers; its
    // result r3 = result.
    void record(uint32_t address, int n, uint32_t result = 0) {
        program(address, [this, address, n, result](GuestContext* c, uint8_t*) {
            Call call{address, {}};
            for (int i = 0; i < n; ++i) call.args.push_back(c->r[3 + i]);
            log.push_back(call);
            c->r[3] = result;
        });
    }

    void set_name(const std::string& name) {
        std::memset(mem + kUser + 0x3B, 0, 24);
        std::memcpy(mem + kUser + 0x3B, name.data(), std::min<size_t>(name.size(), 24));
    }
    void set_item_name(uint16_t item, const std::string& name) {
        std::memset(mem + kNames + 0x50 * item, 0, 0x50);
        std::memcpy(mem + kNames + 0x50 * item, name.data(), name.size());
    }
    void put_slots(uint32_t address, const std::vector<ItemSlot>& slots) {
        write_guest_slots(mem, address, slots);
    }
    std::vector<ItemSlot> slots(uint32_t address, uint32_t n) { return read_guest_slots(mem, address, n); }
};

}  // namespace tnrx::item_fixture
