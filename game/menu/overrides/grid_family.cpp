// The grid family: each member takes its screen object from r3 or r4, checks its
// condition, reads its count and cursor, hit-tests its constant grid and runs its body.
#include "game/menu/overrides/menu_overrides.h"

#include <algorithm>

#include "game/menu/overrides/override_steps.h"
#include "game/override_calls.h"
#include "runtime/guest_tables.h"

namespace tnrx::game {
namespace {

// One remembered pointer position per member.
constexpr uint32_t kGrid40Owner = 0x1031537C;
// Guest address of a word that holds an object pointer, not of the object itself. tabs3_override
// loads it on each call and skips its pointer steps while the word is zero.
constexpr uint32_t kTabsOwner = 0x10315F50;

}  // namespace

// The object comes in r3, and a non-zero byte at +21841 switches the pointer steps off. With the
// cursor on row 2 and a click on row 5, the lambda stores 5 at +21848, the sound plays, and the
// confirm is pressed last.
void list8_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list8;
    const uint32_t o = ctx->r[3];
    if (o != 0 && byte(mem, o + 21841) == 0) {
        static constexpr GridSpec kGrid{1470, 273, 0, 54, 280, 25, 1, 8};
        grid_steps(ctx, mem, kGrid, s16(mem, o + 21860), s16(mem, o + 21848), last.x, last.y, Confirm::press,
                   [&](int32_t i) { put_s16(mem, o + 21848, i); });
    }
    // Runs on both paths and after the steps, so the body already finds the new cursor in guest
    // memory during the same call.
    guest_02217f10_body(ctx, mem);
}

void grid100_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.grid100;
    const uint32_t o = ctx->r[4];
    if (o != 0) {
        static constexpr GridSpec kGrid{1236, 222, 52.2f, 51.9f, 25, 25, 10, 10};
        // The object keeps the row at +14 and the column at +12, while grid_steps works on one
        // flat index. Row 3, column 7 becomes 37, and the lambda splits 37 back into column 7 (37
        // % 10) and row 3 (37 / 10). Both directions must use the same 10 as the grid's column
        // count.
        const int32_t cursor = s16(mem, o + 14) * 10 + s16(mem, o + 12);
        grid_steps(ctx, mem, kGrid, 100, cursor, last.x, last.y, Confirm::press, [&](int32_t i) {
            put_s16(mem, o + 12, i % 10);
            put_s16(mem, o + 14, i / 10);
        });
    }
    guest_021f1140_body(ctx, mem);
}

void list8_low_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list8_low;
    const uint32_t o = ctx->r[4];
    // The null test comes first because the other two read through o. s16 sign-extends, so only
    // the stored half-word 0x00FF gives 255 here; 0xFFFF would read as -1 and fail the test.
    if (o != 0 && byte(mem, o + 1) == 0 && s16(mem, o + 428) == 0x00FF) {
        static constexpr GridSpec kGrid{1525, 336, 0, 54, 230, 25, 1, 8};
        grid_steps(ctx, mem, kGrid, s16(mem, o + 24), s16(mem, o + 22), last.x, last.y, Confirm::press,
                   [&](int32_t i) { put_s16(mem, o + 22, i); });
    }
    guest_021e3978_body(ctx, mem);
}

void list8_narrow_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list8_narrow;
    const uint32_t o = ctx->r[4];
    if (o != 0 && byte(mem, o + 1) == 0) {
        static constexpr GridSpec kGrid{1620, 308, 0, 51.84f, 204, 25, 1, 8};
        // The count is the constant 8, not a field of the object, so it has to agree with the row
        // count in kGrid.
        grid_steps(ctx, mem, kGrid, 8, s16(mem, o + 20), last.x, last.y, Confirm::press,
                   [&](int32_t i) { put_s16(mem, o + 20, i); });
    }
    guest_021f1b00_body(ctx, mem);
}

void list8_select_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list8_select;
    const uint32_t o = ctx->r[3];
    // All three screen conditions must hold. The last one is a signed test: a stored 0xFFFF at
    // +24008 reads as -1 and lets the steps run, while 1 stops them.
    if (o != 0 && byte(mem, o + 22569) == 0 && byte(mem, o + 23648) != 4 && s16(mem, o + 24008) <= 0) {
        static constexpr GridSpec kGrid{1471, 274, 0, 53.8f, 281, 25, 1, 8};
        grid_steps(
            ctx, mem, kGrid, s16(mem, o + 22864), s16(mem, o + 22852), last.x, last.y, Confirm::press,
            [&](int32_t i) { put_s16(mem, o + 22852, i); },
            [&] {
                // The game's own follow-up of a selection, both with one saved context.
                const GuestContext saved = *ctx;
                // Runs only when the cursor really changed, after the new value is in memory. The
                // two calls use the live registers, so without the restore below the body would
                // start with their leftovers instead of its own arguments.
                ctx->r[3] = o;
                guest_021ccdd4(ctx, mem);
                // Loaded again because the first call is free to change r3.
                ctx->r[3] = o;
                // An address inside the object, not a value read from it.
                ctx->r[4] = o + 22568;
                guest_021cdcf0(ctx, mem);
                *ctx = saved;
            });
    }
    guest_021ce834_body(ctx, mem);
}

void tall_list6_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.tall_list6;
    const uint32_t o = ctx->r[4];
    if (o != 0) {
        static constexpr GridSpec kGrid{1524, 274, 0, 129.6f, 233, 45, 1, 6};
        grid_steps(ctx, mem, kGrid, s16(mem, o + 58), s16(mem, o + 56), last.x, last.y, Confirm::press,
                   [&](int32_t i) { put_s16(mem, o + 56, i); });
    }
    guest_021e55a8_body(ctx, mem);
}

void list8_narrow_b_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list8_narrow_b;
    const uint32_t o = ctx->r[3];
    // r5 must be zero as well, and the byte at +28344 is the switch. The cursor is the very next
    // byte, so a wider write one byte early would hit the switch.
    if (o != 0 && ctx->r[5] == 0 && byte(mem, o + 28344) == 0) {
        static constexpr GridSpec kGrid{1620, 308, 0, 51.84f, 204, 25, 1, 8};
        // The click is confirmed through the body's own argument: an r4 of 0x01 becomes 0x11. The
        // body must therefore run with this same context after the steps.
        grid_steps(ctx, mem, kGrid, s16(mem, o + 28356), byte(mem, o + 28345), last.x, last.y,
                   Confirm::r4_bit, [&](int32_t i) { put_byte(mem, o + 28345, static_cast<uint8_t>(i)); });
    }
    guest_021ef1a8_body(ctx, mem);
}

void list6_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list6;
    const uint32_t o = ctx->r[4];
    if (o != 0) {
        static constexpr GridSpec kGrid{1471, 276.5f, 0, 54, 285, 25, 1, 6};
        grid_steps(ctx, mem, kGrid, s16(mem, o + 40), s16(mem, o + 30), last.x, last.y, Confirm::press,
                   [&](int32_t i) { put_s16(mem, o + 30, i); });
    }
    guest_021d8c8c_body(ctx, mem);
}

void grid40_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.grid40;
    const uint32_t owner = word(mem, kGrid40Owner);
    // The order matters: r4 is tested before it is used as a base address, and the guest call
    // below is made only once all three conditions hold.
    if (ctx->r[4] != 0 && owner != 0 && byte(mem, ctx->r[4] + 2990) != 0) {
        // The grid object is in no register; the guest function returns it for the owner passed as
        // its argument. Zero means no grid, and then just the body runs.
        const uint32_t o = call_saved(ctx, mem, guest_02166a14, {owner});
        if (o != 0) {
            static constexpr GridSpec kGrid{1288, 237, 51.9f, 52, 25, 25, 8, 5};
            // Read as signed, so a stored 0xFF becomes -1. That equals no cell index, and pointing
            // at cell 0 then counts as a change.
            const int32_t cursor = static_cast<int8_t>(byte(mem, o + 1727));
            grid_steps(ctx, mem, kGrid, 40, cursor, last.x, last.y, Confirm::press,
                       [&](int32_t i) { put_byte(mem, o + 1727, static_cast<uint8_t>(i)); });
        }
    }
    guest_02863258_body(ctx, mem);
}

void list5_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.list5;
    const uint32_t o = ctx->r[3];
    // The steps need exactly 1 here, unlike the list members that run while their byte is zero.
    if (o != 0 && byte(mem, o + 32704) == 1) {
        static constexpr GridSpec kGrid{1510, 272, 0, 54, 230, 25, 1, 5};
        grid_steps(ctx, mem, kGrid, s16(mem, o + 32714), s16(mem, o + 32706), last.x, last.y, Confirm::press,
                   [&](int32_t i) { put_s16(mem, o + 32706, i); });
    }
    guest_022101f4_body(ctx, mem);
}

void tabs3_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.tabs3;
    const uint32_t o = ctx->r[4];
    const uint32_t w = word(mem, kTabsOwner);
    // r3 is not read by the steps themselves, but the follow-up passes it on, so it must be
    // non-zero too.
    if (ctx->r[3] != 0 && o != 0 && w != 0) {
        static constexpr GridSpec kGrid{1157, 217, 250, 0, 120, 35, 3, 1};
        // Two objects are involved: the tab count is a byte of w, the cursor a half-word of o.
        // Confirm::none means a click may switch the tab but presses nothing.
        grid_steps(
            ctx, mem, kGrid, byte(mem, w + 24184), s16(mem, o + 56), last.x, last.y, Confirm::none,
            [&](int32_t i) { put_s16(mem, o + 56, i); },
            [&] {
                // Called only on a change of tab and after +56 holds the new index, with the two
                // arguments the body itself receives.
                call_saved(ctx, mem, guest_021d3e1c, {ctx->r[3], ctx->r[4]});
            });
    }
    guest_021d431c_body(ctx, mem);
}

void bottom_pair_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.bottom_pair;
    MenuMouseState& s = menu_mouse_state();
    // Set before the null test, so the dialog is marked even when r3 is zero and no hit test takes
    // place.
    s.dialog_seen.store(true, std::memory_order_relaxed);
    if (s.learn) add_direction_reader(ctx->lr);
    const uint32_t o = ctx->r[3];
    if (o != 0) {
        static constexpr GridSpec kGrid{926, 940, 0, 56, 115, 25, 1, 2};
        // r3 points straight at the cursor, a full 32-bit word at offset 0, so writes must be
        // word-sized. The count is fixed at 2, matching kGrid's rows.
        grid_steps(ctx, mem, kGrid, 2, static_cast<int32_t>(word(mem, o)), last.x, last.y, Confirm::r4_bit,
                   [&](int32_t i) { put_word(mem, o, static_cast<uint32_t>(i)); });
    }
    guest_02043308_body(ctx, mem);
}

void tabs3_b_override(GuestContext* ctx, uint8_t* mem) {
    auto& last = menu_mouse_state().overrides.tabs3_b;
    const uint32_t o = ctx->r[4];
    if (o != 0) {
        static constexpr GridSpec kGrid{1157, 221, 254.5f, 0, 120, 35, 3, 1};
        // Here +14 is the count and +12 the cursor, whereas grid100_override uses the same offsets
        // for row and column. There is no follow-up call on a tab change, in contrast to
        // tabs3_override.
        grid_steps(ctx, mem, kGrid, s16(mem, o + 14), s16(mem, o + 12), last.x, last.y, Confirm::none,
                   [&](int32_t i) { put_s16(mem, o + 12, i); });
    }
    guest_021d2724_body(ctx, mem);
}

}  // namespace tnrx::game
