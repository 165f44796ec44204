/*
 * Answers the game's boot prompts without input, through overrides that share one BootNoticeState.
 * The start-menu override sets flags in guest memory and in_hook around the original body, and
 * auto_yes_override answers 1 while in_hook is set. The seven notice overrides replace the
 * original body with a few follow-up calls or with clearing the notice fields. With the option
 * off, the start-menu and notice overrides run the original bodies. install_boot_notice_skip fills
 * the state before it sets the hooks that read it.
 */
#include "game/boot/boot_notices.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "game/guest_data.h"
#include "platform/env_numbers.h"
#include "game/override_calls.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "platform/env_vars.h"
#include "runtime/hle/module_state.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kFlagObjectX = 0x10312BB0;  // flag words at X + 0x6C and X + 0x11C
constexpr uint32_t kFlagObjectY = 0x101D6D08;  // flag byte at Y + 0x27F931
constexpr uint32_t kGameObject = 0x101FDB9C;
constexpr uint32_t kNoticeArgument = 0x10314578;
constexpr uint32_t kNoticeState = 0x10314980;  // W: byte at W + 0x52, word at W + 0x2FC

// Shared by the install and the overrides. Only menu_object is atomic, since start_menu_object()
// hands it to outside callers; the other fields are plain and have no protection against
// concurrent use.
struct BootNoticeState {
    bool option = true;
    std::set<uint32_t> states{0, 1};
    std::atomic<uint32_t> menu_object{0};
    // 0xFFFFFFFF stands for no state logged yet, so the first real state, 0 included, prints a
    // line.
    uint32_t last_logged = 0xFFFFFFFF;
    uint32_t last_confirmed = 0xFFFFFFFF;
};

constinit ModuleState<BootNoticeState> boot_notice_state;

BootNoticeState& state() { return boot_notice_state.get(); }

void start_menu_override(GuestContext* ctx, uint8_t* mem) {
    BootNoticeState& s = state();
    const uint32_t object = ctx->r[3];
    const uint32_t menu_state = word(mem, object + 0x2A0);
    // Stored before the option is looked at, so start_menu_object() works with the skip turned off
    // too.
    s.menu_object.store(object);
    if (menu_state != s.last_logged) {
        std::printf("boot prompts: start menu state %u\n", menu_state);
        s.last_logged = menu_state;
    }
    if (!s.option || !s.states.count(menu_state)) return guest_027695a0_body(ctx, mem);

    // Both pointers are read once and reused for the restore, so the old values go back to the
    // same objects even if the body changes the globals.
    const uint32_t x = word(mem, kFlagObjectX);
    const uint32_t y = word(mem, kFlagObjectY);
    uint32_t kept_6c = 0, kept_11c = 0;
    uint8_t kept_byte = 0;
    if (x != 0) {
        kept_6c = word(mem, x + 0x6C);
        kept_11c = word(mem, x + 0x11C);
        // OR leaves the other bits as the body expects them: 0x41 becomes 0x61.
        put_word(mem, x + 0x6C, kept_6c | 0x20);
        put_word(mem, x + 0x11C, kept_11c | 0x20);
    }
    if (y != 0) {
        kept_byte = byte(mem, y + 0x27F931);
        put_byte(mem, y + 0x27F931, 1);
    }
    in_hook = true;
    guest_027695a0_body(ctx, mem);
    in_hook = false;
    // The whole word goes back, so anything the body wrote to these fields is dropped.
    if (x != 0) {
        put_word(mem, x + 0x6C, kept_6c);
        put_word(mem, x + 0x11C, kept_11c);
    }
    if (y != 0) put_byte(mem, y + 0x27F931, kept_byte);
    if (menu_state != s.last_confirmed) {
        std::printf("boot prompts: start menu state %u confirmed\n", menu_state);
        s.last_confirmed = menu_state;
    }
}

void auto_yes_override(GuestContext* ctx, uint8_t* mem) {
    if (in_hook) {
        ctx->r[3] = 1;
        return;
    }
    guest_020e28a0_body(ctx, mem);
}

// The follow-ups of a passed notice, called in the caller's context (the override ends
// right after, so only registers the guest's convention lets a callee change are left changed).
void pass_notice(GuestContext* ctx, uint8_t* mem, uint32_t r5) {
    ctx->r[3] = word(mem, kGameObject);
    ctx->r[4] = 29;
    ctx->r[5] = r5;
    guest_02119ce0(ctx, mem);
    // r3 is loaded again because the first call may have changed it; the 0 set at the end is the
    // override's result.
    ctx->r[3] = word(mem, kNoticeArgument);
    guest_02143064(ctx, mem);
    ctx->r[3] = 0;
}

void finish_notice(GuestContext* ctx, uint8_t* mem) {
    ctx->r[3] = word(mem, kNoticeArgument);
    guest_02143064(ctx, mem);
    ctx->r[3] = 0;
}

void clear_notice(uint8_t* mem, GuestContext* ctx) {
    const uint32_t w = word(mem, kNoticeState);
    // 0 is no object at all; 0xFFFFFFCC is the game's own "no object" case.
    if (w != 0 && w != 0xFFFFFFCC) {
        // Without the test, 0xFFFFFFCC + 0x52 would wrap to 0x1E and the write would land in low
        // guest memory.
        put_byte(mem, w + 0x52, 0);
        put_word(mem, w + 0x2FC, 0);
    }
    ctx->r[3] = 0;
}

void notice_skip_override_1(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_02019c0c_body(ctx, mem);
    pass_notice(ctx, mem, 1);
}
void notice_skip_override_2(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_02019ad4_body(ctx, mem);
    pass_notice(ctx, mem, 0);
}
void notice_skip_override_3(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_02019b70_body(ctx, mem);
    pass_notice(ctx, mem, 0);
}
void notice_skip_override_4(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_02019ca8_body(ctx, mem);
    finish_notice(ctx, mem);
}
void notice_skip_override_5(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_02019d30_body(ctx, mem);
    finish_notice(ctx, mem);
}
void notice_clear_override_1(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_02019e38_body(ctx, mem);
    clear_notice(mem, ctx);
}
void notice_clear_override_2(GuestContext* ctx, uint8_t* mem) {
    if (!state().option) return guest_0201a020_body(ctx, mem);
    clear_notice(mem, ctx);
}

}  // namespace

// Reads decimal numbers split by any single character: "0,1,3" gives {0, 1, 3}, and a trailing
// separator as in "2," ends the list. The insert comes before the end test, so the result is never
// empty.
std::set<uint32_t> parse_boot_states(const char* text) {
    if (text == nullptr || *text == '\0') return {0, 1};
    std::set<uint32_t> states;
    const char* position = text;
    for (;;) {
        const char* end = nullptr;
        states.insert(tnrx::env::read_u32(position, 10, &end));
        if (end == position || *end == '\0') break;
        position = end + 1;  // exactly one separator
        if (*position == '\0') break;
    }
    return states;
}

void install_boot_notice_skip(bool skip_boot_notices) {
    BootNoticeState& s = state();
    // Installing starts over: what an earlier install logged or saw is not this run's.
    s.menu_object.store(0);
    s.last_logged = s.last_confirmed = 0xFFFFFFFF;
    s.option = skip_boot_notices;
    s.states = parse_boot_states(tnrx::env::value(tnrx::env::Var::boot_states));
    set_hook(0x027695A0, start_menu_override);
    set_hook(0x020E28A0, auto_yes_override);
    set_hook(0x02019C0C, notice_skip_override_1);
    set_hook(0x02019AD4, notice_skip_override_2);
    set_hook(0x02019B70, notice_skip_override_3);
    set_hook(0x02019CA8, notice_skip_override_4);
    set_hook(0x02019D30, notice_skip_override_5);
    set_hook(0x02019E38, notice_clear_override_1);
    set_hook(0x0201A020, notice_clear_override_2);
}

uint32_t start_menu_object() { return state().menu_object.load(); }

}  // namespace tnrx::game
