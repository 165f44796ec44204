/*
 * Both overrides run the game's own function first and then act on what it left: the hit points in
 * guest memory, or the result in r3. The HP value is changed in place, so the game goes on with
 * the lowered number. The two installers set the hooks.
 */
#include "game/tweaks/monster_hp.h"

#include <cstdio>

#include "game/guest_data.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kQuestObject = 0x103147A0;  // + 0x522C: quest number
constexpr uint32_t kGuildObject = 0x1031537C;  // G -> + 0xB050 -> + 0x3C: flags and rank
constexpr uint32_t kGameObject = 0x101FDB9C;   // + 0x1B9: game state byte

// The hook calls this without a lock, so it must be in place before guest code can run.
std::function<void()> repeat_callback;  // stored before the guest starts

void monster_hp_override(GuestContext* ctx, uint8_t* mem) {
    // Read before the body runs, which may reuse r3 and r4.
    const uint32_t setup = ctx->r[3];
    const uint32_t base = ctx->r[4];
    guest_0259fb84_body(ctx, mem);
    const uint32_t stats = word(mem, setup + 0x1BE0);
    if (stats == 0) return;
    // Each pointer in these chains may still be null; the missing values then count as 0.
    const uint32_t quest_object = word(mem, kQuestObject);
    const uint32_t quest = quest_object != 0 ? half(mem, quest_object + 0x522C) : 0;
    const uint32_t g = word(mem, kGuildObject);
    const uint32_t g2 = g != 0 ? word(mem, g + 0xB050) : 0;
    const uint32_t g3 = g2 != 0 ? word(mem, g2 + 0x3C) : 0;
    const uint32_t flags = g3 != 0 ? word(mem, g3 + 0x1E4) : 0;
    const uint32_t rank = g3 != 0 ? byte(mem, g3 + 0x24F) : 0;
    const uint32_t hp = word(mem, stats + 0x8BC);
    const uint32_t row = byte(mem, stats + 0x8E8);
    const uint32_t game = word(mem, kGameObject);
    // Without a game object the state reads as 1, the value that also leaves the HP alone.
    const uint32_t state = game != 0 ? byte(mem, game + 0x1B9) : 1;
    uint32_t lowered = hp;
    if (game != 0 && (flags & 0x00100010) == 0 && state != 1) {
        lowered = lowered_hp(hp);
        put_word(mem, stats + 0x8BC, lowered);
    }
    std::printf(
        "monster hp: em%03u base %u -> %u -> %u (stat row %u; quest %u rank %u flags %08X sGame+1B9 %u)\n",
        byte(mem, setup + 0xE33), base, hp, lowered, row, quest, rank, flags, state);
}

void repeat_trigger_override(GuestContext* ctx, uint8_t* mem) {
    guest_020eca2c_body(ctx, mem);
    // r3 holds the body's return value here, and the unsigned compare lets just 0 and 1 through.
    if (ctx->r[3] <= 1 && repeat_callback) repeat_callback();
}

}  // namespace

uint32_t lowered_hp(uint32_t hp) {
    // For example 1001 gives 650.65 and so 650, while 1 gives 0.65, which truncates to 0 and is
    // raised to 1.
    const float scaled = static_cast<float>(hp) * 0.65f;
    const uint32_t lowered = static_cast<uint32_t>(scaled);  // below 2^32: 0.65 * hp < hp
    return lowered < 2 ? 1 : lowered;
}

void install_monster_hp() { set_hook(0x0259FB84, monster_hp_override); }

void install_repeat_trigger(std::function<void()> repeat_request) {
    repeat_callback = std::move(repeat_request);
    set_hook(0x020ECA2C, repeat_trigger_override);
}

}  // namespace tnrx::game
