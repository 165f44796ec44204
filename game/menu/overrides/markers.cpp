// Overrides without cursor handling: screen markers, the trackers whose objects and frames
// the menu frame's screen recognition reads, the spot pickers, the learning-only readers,
// and the installation table of every per-screen override.
#include <cstdio>

#include "game/boot/boot_notices.h"
#include "game/menu/overrides/menu_overrides.h"
#include "game/menu/overrides/override_steps.h"
#include "game/menu/spot_picker.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {
namespace {

// Guest address of a word pointing to the pad object; options_page_override treats zero as no pad.
constexpr uint32_t kPadObjectWord = 0x10312BB0;

}  // namespace

void pointer_screen_override(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    s.pointer_screen_seen.store(true, std::memory_order_relaxed);
    // Registers the caller under the probe as well as in learning mode; the other overrides in
    // this file that test a flag for this ask for learning alone.
    if (s.probe || s.learn) add_direction_reader(ctx->lr);
    guest_0221a430_body(ctx, mem);
}

void options_page_override(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    // Copied before the body runs, because the body may reuse r3 and r4.
    const uint32_t object = ctx->r[3], page = ctx->r[4];
    const uint32_t frame = s.menu_frame.load();
    // Has to compare before the exchanges below, or the stored values would already equal the new
    // ones and no change would ever be printed.
    if (s.probe && (object != s.options_object.load() || page != s.options_page_no.load()))
        std::printf("menu probe: frame %u options page %u object %08X (start menu %08X)\n", frame, page,
                    object, start_menu_object());
    s.options_object.exchange(object);
    s.options_page_no.exchange(page);
    // The frame number goes in last, so a reader that finds this frame also finds the object and
    // page stored with it.
    s.options_frame.exchange(frame);
    const uint32_t pad = word(mem, kPadObjectWord);
    // Other pages, or a missing pad, run the body with the pad words untouched.
    if (page != 23 || pad == 0) return guest_0275bd84_body(ctx, mem);
    // Page 23 must not see two of the pad's button bits; the words are put back whole.
    const uint32_t held = word(mem, pad + 108), pressed = word(mem, pad + 128);
    // The mask clears bits 2 and 3 and keeps the rest: 0x1C becomes 0x10. Held and pressed are
    // both masked, so the body sees those buttons in neither word.
    put_word(mem, pad + 108, held & ~0x0000000Cu);
    put_word(mem, pad + 128, pressed & ~0x0000000Cu);
    guest_0275bd84_body(ctx, mem);
    // Restores the values read before the body, so whatever the body itself writes to these two
    // words does not last.
    put_word(mem, pad + 108, held);
    put_word(mem, pad + 128, pressed);
}

void message_choice_override(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t frame = s.menu_frame.load();
    // The choice arrives in r7 and is kept signed, so 0xFFFFFFFF is stored as -1, although the
    // probe prints the raw unsigned register.
    const int32_t choice = static_cast<int32_t>(ctx->r[7]);
    if (s.probe && choice != s.message_choice.load())
        std::printf("menu probe: frame %u message choice %u (from %08X)\n", frame, ctx->r[7], ctx->lr);
    s.message_choice.exchange(choice);
    if (s.learn) add_direction_reader(ctx->lr);
    // Stored after the choice, so that a reader who sees the new frame number does not pair it
    // with an older choice.
    s.message_frame.exchange(frame);
    s.dialog_seen.store(true, std::memory_order_relaxed);
    guest_0261c0fc_body(ctx, mem);
}

void track_start_menu_override(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    // Remembers the object from r3 together with the menu frame it was seen in. The frame tells a
    // reader how recent the pointer is, since nothing here clears it when the screen closes.
    s.creation_object.exchange(ctx->r[3]);
    s.creation_frame.exchange(s.menu_frame.load());
    guest_0275412c_body(ctx, mem);
}

void track_menu_object_override(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    // Same pairing as in track_start_menu_override, kept in fields of its own so the two objects
    // do not overwrite each other.
    s.tracked_menu_object.exchange(ctx->r[3]);
    s.tracked_menu_frame.exchange(s.menu_frame.load());
    guest_0268e7dc_body(ctx, mem);
}

void online_choice_override(GuestContext* ctx, uint8_t* mem) {
    uint32_t& probe_choice = menu_mouse_state().overrides.online_probe_choice;
    MenuMouseState& s = menu_mouse_state();
    // Set on each call, even with a null object or without the probe; the rest of the function
    // before the body is diagnostic output.
    s.pointer_screen_seen.store(true, std::memory_order_relaxed);
    const uint32_t o = ctx->r[3];
    float px = 0, py = 0;
    // Without the probe the pointer is not asked for: a click here confirms through the
    // menu frame's click accounting.
    if (s.probe && o != 0 && menu_pointer_xy(px, py) && word(mem, o + 1032) != probe_choice) {
        // Remembering the printed choice limits the output to one line per change. The value
        // outlives the call because probe_choice refers to shared state.
        probe_choice = word(mem, o + 1032);
        std::printf("menu probe: frame %u online choice %u (+404 %u, lock %u) pointer %.0f,%.0f\n",
                    s.menu_frame.load(), probe_choice, word(mem, o + 1028), word(mem, o + 1068), px, py);
    }
    guest_026acf64_body(ctx, mem);
}

void results_view_override(GuestContext* ctx, uint8_t* mem) {
    uint32_t& signature = menu_mouse_state().overrides.results_signature;
    MenuMouseState& s = menu_mouse_state();
    const uint32_t o = ctx->r[4];
    // The first byte must be 3 and the second 0 before the screen counts as a dialog. Otherwise
    // nothing is marked or recorded and just the body runs.
    if (o != 0 && byte(mem, o) == 3 && byte(mem, o + 1) == 0) {
        s.dialog_seen.store(true, std::memory_order_relaxed);
        const uint32_t view = byte(mem, o + 47);
        // view is a single byte, so these keys run from 0xE0000000 to 0xE00000FF and stay clear of
        // those rewards_override builds from 0xE1000000 upwards.
        if (s.learn) add_direction_reader(0xE0000000u + view);
        if (s.probe) {
            // One byte each for view, +32, +41 and +42: view 2 with 1, 0 and 4 gives 0x02010004.
            // The other printed fields do not trigger a line when they alone change.
            const uint32_t now = (view << 24) + (uint32_t{byte(mem, o + 32)} << 16) +
                                 (uint32_t{byte(mem, o + 41)} << 8) + byte(mem, o + 42);
            if (now != signature)
                std::printf(
                    "menu probe: frame %u results view %u hunter %u/%u row %u col %u (+23 %u +2C %u +2D %u "
                    "+44 %u)\n",
                    s.menu_frame.load(), view, byte(mem, o + 32), byte(mem, o + 33), byte(mem, o + 41),
                    byte(mem, o + 42), byte(mem, o + 35), byte(mem, o + 44), byte(mem, o + 45),
                    byte(mem, o + 68));
            signature = now;
        }
    }
    guest_020e8dd4_body(ctx, mem);
}

void spot_picker_override(GuestContext* ctx, uint8_t* mem) {
    // Runs before the body and gets the same context, so the pointer's effect is in place when the
    // game's code starts. spot_picker_b_override shares this step and differs only in the body it
    // runs.
    spot_picker(ctx, mem);
    guest_021c3dcc_body(ctx, mem);
}

void spot_picker_b_override(GuestContext* ctx, uint8_t* mem) {
    spot_picker(ctx, mem);
    guest_021c4304_body(ctx, mem);
}

void direction_reader_override_1(GuestContext* ctx, uint8_t* mem) {
    // lr must be read before the body, whose own calls may overwrite it. There is no test of the
    // learn flag because the table installs this override only for learning.
    add_direction_reader(ctx->lr);
    guest_020431f8_body(ctx, mem);
}

void direction_reader_override_2(GuestContext* ctx, uint8_t* mem) {
    add_direction_reader(ctx->lr);
    guest_020432bc_body(ctx, mem);
}

void direction_reader_override_3(GuestContext* ctx, uint8_t* mem) {
    // Each of the three readers needs its own function, because each has to continue into a
    // different body.
    add_direction_reader(ctx->lr);
    guest_020432c8_body(ctx, mem);
}

// Each row ties a guest address to the override that ends in that same function's body, as
// 0x0221A430 does with guest_0221a430_body. A mismatched pair would run the wrong game code. The
// last three rows are the learning-only ones.
std::span<const MenuOverrideRow> menu_override_rows() {
    static constexpr MenuOverrideRow kRows[] = {
        {0x0221A430, pointer_screen_override, false},
        {0x0275BD84, options_page_override, false},
        {0x020435B4, yes_no_override, false},
        {0x0261C0FC, message_choice_override, false},
        {0x0275412C, track_start_menu_override, false},
        {0x0268E7DC, track_menu_object_override, false},
        {0x0221C614, options_list_override, false},
        {0x02217F10, list8_override, false},
        {0x021F1140, grid100_override, false},
        {0x021E3978, list8_low_override, false},
        {0x021F1B00, list8_narrow_override, false},
        {0x021CE834, list8_select_override, false},
        {0x021E55A8, tall_list6_override, false},
        {0x021EF1A8, list8_narrow_b_override, false},
        {0x021D8C8C, list6_override, false},
        {0x02863258, grid40_override, false},
        {0x026ACF64, online_choice_override, false},
        {0x022101F4, list5_override, false},
        {0x021D431C, tabs3_override, false},
        {0x02043308, bottom_pair_override, false},
        {0x021D4420, dialog_button_override, false},
        {0x021D2724, tabs3_b_override, false},
        {0x021D24BC, list8_button_override, false},
        {0x021EFA70, box_grid_override, false},
        {0x026AD984, side_list_override, false},
        {0x021C3DCC, spot_picker_override, false},
        {0x021C4304, spot_picker_b_override, false},
        {0x020E8DD4, results_view_override, false},
        {0x02180870, rewards_override, false},
        {0x020431F8, direction_reader_override_1, true},
        {0x020432BC, direction_reader_override_2, true},
        {0x020432C8, direction_reader_override_3, true},
    };
    // The span only points at the rows, so the array has to be static to outlive this call.
    return kRows;
}

}  // namespace tnrx::game
