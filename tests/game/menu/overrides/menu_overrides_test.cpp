// The per-screen menu overrides, one table of cases: an object laid out in guest memory,
// the entry registers, the pointer and the pending clicks, and what must follow: the bytes
// written, the cursor feedbacks, the presses, the confirm bits in r4 and r5, the game
// calls, and the body run once with the entry context. The game functions the overrides
// call scramble the registers, so a context not restored shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "game/menu/overrides/menu_overrides.h"
#include "runtime/hle/hle_registry.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx;

using namespace tnrx::menu_fixture;

namespace {

// The three objects lie 1 MB apart inside the 4 MB that area() copies, and the largest offset used
// on them is 32714, so their layouts cannot overlap and a stray write into one of them is still
// compared. ProbeLines expects kO printed as 20100000, so moving these bases changes that text
// too.
constexpr uint32_t kO = kObjects + 0x100000;   // the screen's object
constexpr uint32_t kO2 = kObjects + 0x200000;  // an object found through a game call
constexpr uint32_t kW = kObjects + 0x300000;   // an owner object named by a global word
// The caller's address in LR when a case does not set register 32. The direction reader case
// expects exactly this value in the recorded set.
constexpr uint32_t kEntryLr = 0x02001234;
// Counted through calls(kSound) and left out of kCalledFunctions, so a cursor sound is checked by
// Case::sounds and does not appear among the game calls.
constexpr uint32_t kSound = 0x020BFC74;
// TEST_P sets this to kO2 before the layout runs and copies it into the results after it, so a
// layout may change it, as the grid40 case without an object does by setting 0.
uint32_t g_found = 0;  // the object the grid40 screen's game call returns

// One expected store, given as a whole value. The test splits it into bytes with the high byte
// first, the guest's order.
struct Write {
    uint32_t address;
    int width;  // 1, 2 or 4
    uint32_t value;
};

// An expected or a recorded call. The number of arguments kept comes from kCalledFunctions, since
// a guest call does not tell how many registers it uses.
struct GameCall {
    uint32_t address;
    std::vector<uint32_t> args;  // r3 upwards as the callee saw them
};

// A row of the table, filled by position: to set a late field such as check, a row has to spell
// out the fields before it, which is why many rows carry runs of 0 and {}. A new field belongs at
// the end with a default, or the existing rows shift.
struct Case {
    const char* name;
    GuestFn fn;
    // The guest function the override stands in front of. The test puts its own body at this
    // address to count the runs and look at the context.
    uint32_t body;
    // Runs once, before the first quiet frame, on top of whatever the fixture put in memory. It
    // may be null when the case needs no object state.
    std::function<void(uint8_t*)> lay_out;
    std::map<int, uint32_t> regs;  // r3.. and 32 for LR
    // Empty means the pointer has no position on the picture, which the letterbox cases use. That
    // differs from a position that hits no entry.
    std::optional<std::pair<float, float>> at;
    // Clicks waiting when the override is called. What several of them do depends on the screen:
    // two clicks step the rewards pages twice, while three on a page button of list8_button give
    // one press.
    int clicks = 0;
    // The complete set of changes allowed in the two compared areas. An empty list states that
    // nothing there may change.
    std::vector<Write> writes = {};
    int sounds = 0;
    // The button bits sent through the pointer, in order: 0x8000 in the confirming cases, 0x0800
    // for left and 0x0400 for right.
    std::vector<uint32_t> presses = {};
    // Some screens confirm through a register the body reads and not through a press. These bits
    // are ORed into the entry value, so r4 = 0x100 with 0x10 must reach the body as 0x110.
    uint32_t r4_bits = 0, r5_bits = 0;
    std::vector<GameCall> game_calls = {};
    int runs = 1;  // calls of the override, the pointer resting after the first
    // Clicks left over afterwards. 0 means used or dropped; 1 marks the cases where the override
    // stands aside and the click stays pending, such as a closed list8 or tabs3 without its owner.
    int pending_after = 0;
    // Extra checks on the menu record, run last. They go through st() because the table is built
    // long before the record under test exists.
    std::function<void()> check = nullptr;
};

// GoogleTest finds this by argument lookup and prints the case name in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Game functions the overrides call: each records its r3 upwards and scrambles the context.
const std::map<uint32_t, int> kCalledFunctions = {{0x021CCDD4, 1}, {0x021CDCF0, 2}, {0x02166A14, 1},
                                                  {0x021D3E1C, 2}, {0x0219C830, 2}, {0x026ACBB8, 3}};

// Overwrites r0 to r31, LR and CTR, but neither f nor cr. The stack pointer in r1 goes too, so an
// override that makes a second call, or reads its object register, without restoring first works
// on 0xDEAD values.
void scramble(GuestContext* c) {
    for (int i = 0; i < 32; ++i) c->r[i] = 0xDEAD0000u + static_cast<uint32_t>(i);
    c->lr = 0xDEADBEEF;
    c->ctr = 7;
}

// Compares the raw bytes of the register arrays, so floating point values must match bit for bit
// and not just compare equal.
bool same_context(const GuestContext& a, const GuestContext& b) {
    return std::memcmp(a.r, b.r, sizeof a.r) == 0 && std::memcmp(a.f, b.f, sizeof a.f) == 0 &&
           std::memcmp(a.cr, b.cr, sizeof a.cr) == 0 && a.lr == b.lr && a.ctr == b.ctr;
}

// A copy of 4 MB from start, taken before the override runs. Expected writes must fall inside this
// size, because they are looked up in the copy by offset.
std::vector<uint8_t> area(const uint8_t* mem, uint32_t start) {
    return {mem + start, mem + start + 0x400000};
}

struct MenuOverrides : testing::TestWithParam<Case>, MenuWorld {
    std::vector<GameCall> seen_calls;
    std::map<uint32_t, uint32_t> results;  // r3 a called function returns

    // Called twice in a case, before the quiet first frame and again after reset(). The results
    // map is read when a callee runs, not here, so it may be filled later as long as that is
    // before the override is called.
    void program_callees() {
        for (auto [address, argc] : kCalledFunctions) {
            // The address and argument count are captured by value because the callee runs after
            // this loop has ended.
            program(address, [this, address, argc](GuestContext* c, uint8_t*) {
                GameCall call{address, {}};
                for (int i = 0; i < argc; ++i) call.args.push_back(c->r[3 + i]);
                seen_calls.push_back(call);
                // The arguments are read before the scramble and the result is stored after it; in
                // another order the record would hold 0xDEAD values, or the result in r3 would be
                // lost.
                scramble(c);
                // A function with no entry in results returns 0.
                c->r[3] = results.count(address) ? results[address] : 0;
            });
        }
        program(kSound, [](GuestContext* c, uint8_t*) { scramble(c); });
    }
};

// Each case makes two passes: a quiet frame that settles what the override remembers, then the
// measured frame with the case's pointer and clicks. Memory, calls and presses are judged on the
// second pass alone.
TEST_P(MenuOverrides, Case) {
    const Case& c = GetParam();
    MenuMouseState* s = &menu_mouse_state();
    // Must stand before the layout, which may replace it, and ahead of the copy into results two
    // lines further down. It also undoes a 0 left by an earlier case.
    g_found = kO2;
    if (c.lay_out) c.lay_out(world.mem);
    results[0x02166A14] = g_found;
    // A nonzero answer from 0x0219C830, the call the side list makes with its owner and 639 before
    // it sets the widget states.
    results[0x0219C830] = 1;
    GuestContext entry{};
    entry.r[1] = kStackTop;
    // A different value in each of r8 to r31, such as 0xA0000008 in r8, so a register that is lost
    // or swapped with another one shows in the comparison. r3 to r7 stay 0 unless the case sets
    // them.
    for (int i = 8; i < 32; ++i) entry.r[i] = 0xA0000000u + static_cast<uint32_t>(i);
    entry.lr = kEntryLr;
    // CTR, one cr field and f1 get values other than zero, because an override that cleared them
    // would go unnoticed against a context of zeros.
    entry.ctr = 0x1111;
    entry.cr[2] = 1;
    entry.f[1].ps0 = 2.5;
    for (auto [reg, value] : c.regs) {
        if (reg == 32) entry.lr = value;
        else entry.r[reg] = value;
    }
    // A first frame with the pointer in a corner away from every entry: the override's
    // remembered position is then the corner's, whatever ran before in this process.
    program_callees();
    pointer.at = {{1, 1}};
    world.ctx = entry;
    c.fn(&world.ctx, world.mem);
    reset();
    program_callees();
    // Drops the calls made in the quiet frame, which would otherwise be counted against
    // game_calls.
    seen_calls.clear();
    // Saved because reset_menu_state() renews the record. Continuing with frame + 1 lets the
    // measured call follow the quiet one as the next frame, not as a return to an earlier one.
    const uint32_t frame = s->menu_frame.load();
    reset_menu_state();
    s = &menu_mouse_state();  // the renewed record
    s->menu_frame = frame + 1;
    s->pointer = pointer.make();
    // Set after the reset, which would lose it, and only for the measured pass, so that the quiet
    // frame has no click to use up.
    s->pending_clicks = c.clicks;
    pointer.at = c.at;
    pointer.presses.clear();

    // What the body must see: the entry registers as they were, whatever the game calls did to
    // them, plus the confirm bits. An override that confirms by a press leaves both masks at 0.
    GuestContext expected = entry;
    expected.r[4] |= c.r4_bits;
    expected.r[5] |= c.r5_bits;
    int body_runs = 0;
    bool body_context_ok = true;
    // Replaces the body for the measured pass. The context is compared inside it, at the moment of
    // the call, since afterwards the override may have changed it again.
    program(c.body, [&](GuestContext* ctx, uint8_t*) {
        ++body_runs;
        if (!same_context(*ctx, expected)) body_context_ok = false;
        ctx->r[3] = 0x77;  // the body's result reaches the caller
    });

    // Taken after the layout and the quiet frame, so neither counts as a change.
    const std::vector<uint8_t> objects = area(world.mem, kObjects), globals = area(world.mem, kGlobals);
    for (int run = 0; run < c.runs; ++run) {
        // Each run starts from the same entry context while memory and the menu record carry over.
        // With runs = 2 the grid100 case shows that a resting pointer neither writes nor sounds
        // again: one sound is expected for two calls.
        world.ctx = entry;
        c.fn(&world.ctx, world.mem);
        EXPECT_EQ(world.ctx.r[3], 0x77u) << "run " << run;
    }
    EXPECT_EQ(body_runs, c.runs);
    EXPECT_TRUE(body_context_ok) << "the body did not see the entry context (with the confirm bits)";

    // Exactly the expected bytes changed.
    std::map<uint32_t, uint8_t> want, got;
    // Splits each write into bytes. {kO + 21848, 2, 2} has shifts of 8 and 0, which gives 0x00 at
    // +21848 and 0x02 at +21849.
    for (const Write& w : c.writes)
        for (int i = 0; i < w.width; ++i)
            want[w.address + static_cast<uint32_t>(i)] =
                static_cast<uint8_t>(w.value >> (8 * (w.width - 1 - i)));
    // Takes out expected bytes that already held their value, because got lists only bytes that
    // differ. For a halfword going from 0 to 2 the high byte 0x00 is erased and the low byte
    // remains. It follows that storing the same value again is not told apart from not storing.
    for (auto it = want.begin(); it != want.end();) {
        // The areas are told apart by address alone: anything from kObjects upwards is looked up
        // in the objects copy, the rest in the globals copy.
        const std::vector<uint8_t>& before = it->first >= kObjects ? objects : globals;
        const uint32_t base = it->first >= kObjects ? kObjects : kGlobals;
        it = before[it->first - base] == it->second ? want.erase(it) : std::next(it);
    }
    // Scans both areas in full, so a write to a neighbouring field fails the case as well. Memory
    // outside the two areas, such as the stack, is not compared.
    for (uint32_t i = 0; i < 0x400000; ++i) {
        if (world.mem[kObjects + i] != objects[i]) got[kObjects + i] = world.mem[kObjects + i];
        if (world.mem[kGlobals + i] != globals[i]) got[kGlobals + i] = world.mem[kGlobals + i];
    }
    EXPECT_EQ(got, want);

    EXPECT_EQ(calls(kSound), c.sounds);
    std::vector<uint32_t> presses;
    // Just the bits and their order are compared; the other half of each recorded pair is ignored.
    for (auto [f, bits] : pointer.presses) presses.push_back(bits);
    EXPECT_EQ(presses, c.presses);
    // Stops the case here on a different count, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(seen_calls.size(), c.game_calls.size());
    for (size_t i = 0; i < seen_calls.size(); ++i) {
        EXPECT_EQ(seen_calls[i].address, c.game_calls[i].address) << i;
        EXPECT_EQ(seen_calls[i].args, c.game_calls[i].args) << i;
    }
    EXPECT_EQ(s->pending_clicks.load(), c.pending_after);
    if (c.check) c.check();
}

// Layout helpers.
auto b8(uint32_t a, uint8_t v) {
    return [a, v](uint8_t* m) { put_byte(m, a, v); };
}
// Takes an int so that the tables can use plain numbers; the cast keeps the low 16 bits.
void h16(uint8_t* m, uint32_t a, int v) { put_half(m, a, static_cast<uint16_t>(v)); }
template <class... F>
std::function<void(uint8_t*)> all(F... f) {
    // Runs the parts from left to right, so a later part overrides an earlier one. all(kTabs,
    // word_at(0x10315F50, 0)) first names kW as the owner and then clears it. The parts are held
    // by copy, since the result outlives the call.
    return [=](uint8_t* m) { (f(m), ...); };
}
auto half_at(uint32_t a, int v) {
    return [a, v](uint8_t* m) { h16(m, a, v); };
}
auto word_at(uint32_t a, uint32_t v) {
    return [a, v](uint8_t* m) { put_word(m, a, v); };
}

// Looks the record up at each use, because reset_menu_state() renews it and a reference kept from
// before would not be the one under test.
MenuMouseState& st() { return menu_mouse_state(); }

// Count 3 at +21860 and cursor 0 at +21848. The rows are 54 apart: y 327 is row 1, 381 is row 2,
// and 435 would be row 3, which a count of 3 does not have, so that click is dropped.
const auto kList8 = all(half_at(kO + 21860, 3), half_at(kO + 21848, 0));
// Column at +12 and row at +14. Cell 47 of the 10 wide grid is column 7, row 4, and both differ
// from the 3 and 2 laid out here, so both writes show.
const auto kGrid100 = all(half_at(kO + 12, 3), half_at(kO + 14, 2));
// The override acts with 0x00FF at +428; the case that puts 0xFE there expects the body alone.
// Count at +24, cursor at +22.
const auto kList8Low = all(half_at(kO + 428, 0x00FF), half_at(kO + 24, 8), half_at(kO + 22, 0));
// Count at +22864 and cursor at +22852. The case that adds 4 at +23648 expects no cursor write and
// no follow-up calls.
const auto kSelect = all(half_at(kO + 22864, 8), half_at(kO + 22852, 0), half_at(kO + 24008, 0));
// The cursor at +28345 is a single byte, unlike the halfword count at +28356. It starts on row 2,
// so the click on row 2 writes nothing and sets only the confirm bit.
const auto kNarrowB = all(half_at(kO + 28356, 8), b8(kO + 28345, 2));
// The global word leads to kW, which the override hands to 0x02166A14 to get kO2; the cursor is
// the byte at +1727 of that object. With 8 cells in a row, column 3 of row 2 is 2 * 8 + 3 = 19.
const auto kGrid40 = all(word_at(0x1031537C, kW), b8(kO + 2990, 1), b8(kO2 + 1727, 0));
// The owner is reached through the global word and holds 3 at +24184. The cursor is on the
// screen's own object at +56.
const auto kTabs = all(word_at(0x10315F50, kW), b8(kW + 24184, 3), half_at(kO + 56, 0));
// Mode 1 in the owner, count 10 at +14, cursor 8 at +4. Cursor 8 is on the second page of 6, which
// starts at entry 6, so y 326, row 1, is 6 + 1 = 7 and y 434 is 9. Row 4 at y 488 would be entry
// 10, past the last one, and its click is dropped.
const auto kLobby = all(word_at(0x103147A0, kW), b8(kW + 21584, 1), half_at(kO + 14, 10), half_at(kO + 4, 8));
// The same list with mode 29. Its case also enters with LR 0x021C4B48, where x 1800 still hits
// although 1750 misses for the default caller. The click falls on entry 8, where the cursor
// already is, so only the r5 bit follows.
const auto kLobby29 =
    all(word_at(0x103147A0, kW), b8(kW + 21584, 29), half_at(kO + 14, 10), half_at(kO + 4, 8));
// A nonzero byte at +1 selects the form with rows, and 0 the one with a single button. The cursor
// at +58 starts on row 0, so reaching the value row, 2, or the bottom row, 3, shows as a write.
const auto kDialog1 = all(b8(kO + 1, 1), half_at(kO + 58, 0));
// With 1 at +26940 the grid is active and not the 3-row menu. The 5 at +26996 is the number of
// columns: row 2, column 3 gives index 2 * 5 + 3 = 13. A case sets it to 0 and expects the body
// alone.
const auto kBox1 = all(b8(kO + 26940, 1), half_at(kO + 26996, 5), half_at(kO + 26998, 4));
// Row 4 is held in three words, +1028, +1032 and +1036, which have to move together.
const auto kSide = all(word_at(0x10315F50, kW), word_at(kO + 1024, 2), word_at(kO + 1036, 4),
                       word_at(kO + 1028, 4), word_at(kO + 1032, 4), [](uint8_t* m) {
                           // Six widget ids, 0x100 to 0x105, one for each k. A move from row 4 to
                           // row 1 must therefore pass 0x101 with state 36 and then 0x104 with
                           // state 0.
                           for (uint32_t k = 0; k < 6; ++k) put_word(m, kO + 740 + 4 * k, 0x100 + k);
                       });
// State 5 with 4 pages at +12391 and page 0 at +12390. The previous button wraps from 0 to 3, and
// two clicks on the next button go from 0 to 2 with two sounds.
const auto kRewards5 = all(word_at(kO + 12276, 5), b8(kO + 12391, 4), b8(kO + 12390, 0));
// Both words have bits 0x4 and 0x8 set, the two hidden from the body on page 23, along with others
// that must come through untouched.
const auto kPad = all(word_at(0x10312BB0, kW), word_at(kW + 108, 0xFFFFFFFF), word_at(kW + 128, 0x0000000F));

// The layouts above must be defined before this table: objects in one file are initialised in
// order, and the rows copy them. Cases come in groups, and a dropped click is told from an
// untouched one by pending_after.
const Case kCases[] = {
    // The grid family.
    {"list8_hover_moves_the_cursor",
     list8_override,
     0x02217F10,
     kList8,
     {{3, kO}},
     {{1470, 381}},
     0,
     {{kO + 21848, 2, 2}},
     1},
    {"list8_row_beyond_the_count_drops_the_click",
     list8_override,
     0x02217F10,
     kList8,
     {{3, kO}},
     {{1470, 435}},
     1},
    {"list8_click_moves_and_confirms",
     list8_override,
     0x02217F10,
     kList8,
     {{3, kO}},
     {{1470, 327}},
     1,
     {{kO + 21848, 2, 1}},
     1,
     {0x8000}},
    {"list8_closed_leaves_the_screen_to_the_game",
     list8_override,
     0x02217F10,
     all(kList8, b8(kO + 21841, 1)),
     {{3, kO}},
     {{1470, 327}},
     1,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     1},
    {"grid100_cell_47_writes_column_and_row_once",
     grid100_override,
     0x021F1140,
     kGrid100,
     {{4, kO}},
     {{1236 + 7 * 52.2f, 222 + 4 * 51.9f}},
     0,
     {{kO + 12, 2, 7}, {kO + 14, 2, 4}},
     1,
     {},
     0,
     0,
     {},
     2},
    {"list8_low_hover",
     list8_low_override,
     0x021E3978,
     kList8Low,
     {{4, kO}},
     {{1525, 606}},
     0,
     {{kO + 22, 2, 5}},
     1},
    {"list8_low_other_state_runs_the_body_alone",
     list8_low_override,
     0x021E3978,
     all(kList8Low, half_at(kO + 428, 0xFE)),
     {{4, kO}},
     {{1525, 606}}},
    {"list8_narrow_click",
     list8_narrow_override,
     0x021F1B00,
     nullptr,
     {{4, kO}},
     {{1620, 308 + 7 * 51.84f}},
     1,
     {{kO + 20, 2, 7}},
     1,
     {0x8000}},
    {"list8_select_calls_the_selection_follow_up",
     list8_select_override,
     0x021CE834,
     kSelect,
     {{3, kO}},
     {{1471, 274 + 3 * 53.8f}},
     0,
     {{kO + 22852, 2, 3}},
     1,
     {},
     0,
     0,
     {{0x021CCDD4, {kO}}, {0x021CDCF0, {kO, kO + 22568}}}},
    {"list8_select_in_mode_4_runs_the_body_alone",
     list8_select_override,
     0x021CE834,
     all(kSelect, b8(kO + 23648, 4)),
     {{3, kO}},
     {{1471, 274 + 3 * 53.8f}}},
    {"tall_list6_click",
     tall_list6_override,
     0x021E55A8,
     all(half_at(kO + 58, 6), half_at(kO + 56, 0)),
     {{4, kO}},
     {{1524, 533.2f}},
     1,
     {{kO + 56, 2, 2}},
     1,
     {0x8000}},
    {"list8_narrow_b_click_on_its_row_sets_the_r4_bit_only",
     list8_narrow_b_override,
     0x021EF1A8,
     kNarrowB,
     {{3, kO}, {4, 0x100}},
     {{1620, 308 + 2 * 51.84f}},
     1,
     {},
     0,
     {},
     0x10},
    {"list8_narrow_b_hover_writes_its_byte_cursor",
     list8_narrow_b_override,
     0x021EF1A8,
     kNarrowB,
     {{3, kO}},
     {{1620, 308 + 5 * 51.84f}},
     0,
     {{kO + 28345, 1, 5}},
     1},
    {"list8_narrow_b_with_r5_runs_the_body_alone",
     list8_narrow_b_override,
     0x021EF1A8,
     kNarrowB,
     {{3, kO}, {5, 1}},
     {{1620, 308 + 5 * 51.84f}},
     1,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     1},
    {"list6_hover",
     list6_override,
     0x021D8C8C,
     all(half_at(kO + 40, 6), half_at(kO + 30, 1)),
     {{4, kO}},
     {{1471, 276.5f + 4 * 54}},
     0,
     {{kO + 30, 2, 4}},
     1},
    {"grid40_finds_its_object_through_the_game",
     grid40_override,
     0x02863258,
     kGrid40,
     {{4, kO}},
     {{1288 + 3 * 51.9f, 237 + 2 * 52}},
     1,
     {{kO2 + 1727, 1, 19}},
     1,
     {0x8000},
     0,
     0,
     {{0x02166A14, {kW}}}},
    {"grid40_without_an_object_runs_the_body_alone",
     grid40_override,
     0x02863258,
     [](uint8_t* m) {
         // The usual layout first, so that the missing object is the one difference from the case
         // before. The lookup call is still expected, with kW as its argument.
         kGrid40(m);
         g_found = 0;
     },
     {{4, kO}},
     {{1288, 237}},
     0,
     {},
     0,
     {},
     0,
     0,
     {{0x02166A14, {kW}}},
     1,
     0,
     nullptr},
    {"list5_hover",
     list5_override,
     0x022101F4,
     all(b8(kO + 32704, 1), half_at(kO + 32714, 5), half_at(kO + 32706, 0)),
     {{3, kO}},
     {{1510, 488}},
     0,
     {{kO + 32706, 2, 4}},
     1},
    {"tabs3_click_only_moves_and_runs_the_tab_follow_up",
     tabs3_override,
     0x021D431C,
     kTabs,
     {{3, kO2}, {4, kO}},
     {{1657, 217}},
     1,
     {{kO + 56, 2, 2}},
     1,
     {},
     0,
     0,
     {{0x021D3E1C, {kO2, kO}}}},
    {"tabs3_without_its_owner_runs_the_body_alone",
     tabs3_override,
     0x021D431C,
     all(kTabs, word_at(0x10315F50, 0)),
     {{3, kO2}, {4, kO}},
     {{1657, 217}},
     1,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     1},
    {"bottom_pair_click_sets_the_choice_and_the_r4_bit",
     bottom_pair_override,
     0x02043308,
     word_at(kO, 0),
     {{3, kO}},
     {{926, 996}},
     1,
     {{kO, 4, 1}},
     1,
     {},
     0x10,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().dialog_seen.load()); }},
    {"bottom_pair_without_a_choice_word_still_marks_the_dialog",
     bottom_pair_override,
     0x02043308,
     nullptr,
     {{3, 0}},
     {{926, 996}},
     1,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     1,
     [] { EXPECT_TRUE(st().dialog_seen.load()); }},
    {"tabs3_b_click_moves_without_confirm",
     tabs3_b_override,
     0x021D2724,
     all(half_at(kO + 14, 3), half_at(kO + 12, 0)),
     {{4, kO}},
     {{1411.5f, 221}},
     1,
     {{kO + 12, 2, 1}},
     1},

    // The two-choice dialog.
    {"yes_no_layout_a_first_choice",
     yes_no_override,
     0x020435B4,
     word_at(kO, 1),
     {{3, kO}, {5, 4}, {6, 8}},
     {{800, 630}},
     0,
     {{kO, 4, 0}},
     1,
     {},
     0,
     0,
     {},
     1,
     0,
     [] {
         EXPECT_TRUE(st().dialog_seen.load());
         // Besides the general dialog mark, this dialog stores the frame it was last seen in,
         // which must be the current one.
         EXPECT_EQ(st().yes_no_frame.load(), st().menu_frame.load());
     }},
    {"yes_no_between_the_choices_drops_the_click",
     yes_no_override,
     0x020435B4,
     word_at(kO, 1),
     {{3, kO}, {5, 4}, {6, 8}},
     {{950, 630}},
     1},
    {"yes_no_click_on_the_second_choice",
     yes_no_override,
     0x020435B4,
     word_at(kO, 0),
     {{3, kO}, {5, 4}, {6, 8}},
     {{1100, 600}},
     1,
     {{kO, 4, 1}},
     1,
     {},
     0x10},
    {"yes_no_layout_b",
     yes_no_override,
     0x020435B4,
     word_at(kO, 0),
     {{3, kO}},
     {{1300, 950}},
     0,
     {{kO, 4, 1}},
     1},

    // The options list in pages of 6.
    {"options_list_second_page_row_1",
     options_list_override,
     0x0221C614,
     kLobby,
     {{4, kO}},
     {{1500, 326}},
     0,
     {{kO + 4, 2, 7}},
     1},
    {"options_list_second_page_row_3",
     options_list_override,
     0x0221C614,
     kLobby,
     {{4, kO}},
     {{1500, 434}},
     0,
     {{kO + 4, 2, 9}},
     1},
    {"options_list_row_beyond_the_count_drops_the_click",
     options_list_override,
     0x0221C614,
     kLobby,
     {{4, kO}},
     {{1500, 488}},
     1},
    {"options_list_outside_the_x_range",
     options_list_override,
     0x0221C614,
     kLobby,
     {{4, kO}},
     {{1750, 326}},
     1},
    {"options_list_caller_layout_keeps_the_mode_29_height",
     options_list_override,
     0x0221C614,
     kLobby29,
     {{4, kO}, {32, 0x021C4B48}},
     {{1800, 393}},
     1,
     {},
     0,
     {},
     0,
     0x10},
    {"options_list_click_elsewhere_moves_and_confirms",
     options_list_override,
     0x0221C614,
     kLobby,
     {{4, kO}},
     {{1500, 326}},
     1,
     {{kO + 4, 2, 7}},
     1,
     {},
     0,
     0x10},

    // The dialog with a button, or with rows and a value row.
    {"dialog_value_row_left_end_presses_left",
     dialog_button_override,
     0x021D4420,
     kDialog1,
     {{4, kO}},
     {{1300, 629}},
     1,
     {{kO + 58, 2, 2}},
     1,
     {0x0800}},
    {"dialog_value_row_middle_only_moves",
     dialog_button_override,
     0x021D4420,
     kDialog1,
     {{4, kO}},
     {{1500, 629}},
     1,
     {{kO + 58, 2, 2}},
     1},
    {"dialog_value_row_right_end_presses_right",
     dialog_button_override,
     0x021D4420,
     all(kDialog1, half_at(kO + 58, 2)),
     {{4, kO}},
     {{1700, 629}},
     1,
     {},
     0,
     {0x0400}},
    {"dialog_bottom_row_confirms",
     dialog_button_override,
     0x021D4420,
     kDialog1,
     {{4, kO}},
     {{1400, 754}},
     1,
     {{kO + 58, 2, 3}},
     1,
     {0x8000}},
    {"dialog_single_button_confirms_once",
     dialog_button_override,
     0x021D4420,
     b8(kO + 1, 0),
     {{4, kO}},
     {{1400, 530}},
     2,
     {},
     0,
     {0x8000}},

    // A click the handler asked to hold but cannot use is dropped, not kept for later.
    {"dialog_single_button_click_off_the_button_is_dropped",
     dialog_button_override,
     0x021D4420,
     b8(kO + 1, 0),
     {{4, kO}},
     {{1000, 530}},
     2},
    {"dialog_rows_click_on_the_letterbox_is_dropped",
     dialog_button_override,
     0x021D4420,
     kDialog1,
     {{4, kO}},
     std::nullopt,
     1},
    {"yes_no_click_on_the_letterbox_is_dropped",
     yes_no_override,
     0x020435B4,
     word_at(kO, 1),
     {{3, kO}, {5, 4}, {6, 8}},
     std::nullopt,
     1},
    {"grid_family_click_on_the_letterbox_is_dropped",
     list8_override,
     0x02217F10,
     kList8,
     {{3, kO}},
     std::nullopt,
     1},
    {"rewards_click_on_the_letterbox_is_dropped",
     rewards_override,
     0x02180870,
     kRewards5,
     {{4, kO}},
     std::nullopt,
     1},
    {"spot_picker_click_on_the_letterbox_is_dropped",
     spot_picker_override,
     0x021C3DCC,
     b8(kO2 + 2, 1),
     {{3, kO}, {4, kO2}},
     std::nullopt,
     1},

    // The list with two page buttons.
    {"list8_button_left_page_button_presses_left_once",
     list8_button_override,
     0x021D24BC,
     all(half_at(kO + 16, 12), half_at(kO + 8, 0)),
     {{4, kO}},
     {{1603, 200}},
     3,
     {},
     0,
     {0x0800},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().pointer_screen_seen.load()); }},
    {"list8_button_right_page_button",
     list8_button_override,
     0x021D24BC,
     all(half_at(kO + 16, 12), half_at(kO + 8, 0)),
     {{4, kO}},
     {{1749, 195}},
     1,
     {},
     0,
     {0x0400}},
    {"list8_button_list_holds_at_most_8_and_never_confirms",
     list8_button_override,
     0x021D24BC,
     all(half_at(kO + 16, 12), half_at(kO + 8, 0)),
     {{4, kO}},
     {{1480, 651}},
     1,
     {{kO + 8, 2, 7}},
     1},

    // The item grid and its 3-row menu.
    {"box_menu_rows_0_and_1_unoffered_lose_the_click",
     box_grid_override,
     0x021EFA70,
     b8(kO + 26942, 2),
     {{3, kO}},
     {{422, 360}},
     1},
    {"box_menu_row_2_works",
     box_grid_override,
     0x021EFA70,
     nullptr,
     {{3, kO}},
     {{422, 468}},
     1,
     {{kO + 26942, 1, 2}},
     1,
     {0x8000}},
    {"box_menu_rows_offered",
     box_grid_override,
     0x021EFA70,
     word_at(kO + 26968, 1),
     {{3, kO}},
     {{422, 414}},
     0,
     {{kO + 26942, 1, 1}},
     1},
    {"box_grid_cell_writes_column_row_and_index",
     box_grid_override,
     0x021EFA70,
     kBox1,
     {{3, kO}},
     {{1236 + 3 * 52.2f, 326}},
     0,
     {{kO + 26941, 1, 3}, {kO + 26958, 2, 2}, {kO + 26956, 2, 13}},
     1},
    {"box_grid_without_columns_runs_the_body_alone",
     box_grid_override,
     0x021EFA70,
     all(kBox1, b8(kO + 26940, 2), half_at(kO + 26996, 0)),
     {{3, kO}},
     {{1392.6f, 326}},
     1,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     1},

    // The side list with widget states.
    {"side_list_row_4_to_row_1",
     side_list_override,
     0x026AD984,
     kSide,
     {{3, kO}},
     {{1500, 429}},
     0,
     {{kO + 1032, 4, 1}, {kO + 1028, 4, 1}, {kO + 1036, 4, 1}},
     1,
     {},
     0,
     0,
     {{0x0219C830, {kW, 639}}, {0x026ACBB8, {kO, 0x101, 36}}, {0x026ACBB8, {kO, 0x104, 0}}}},
    {"side_list_click_on_its_row_confirms",
     side_list_override,
     0x026AD984,
     kSide,
     {{3, kO}},
     {{1500, 671}},
     1,
     {},
     0,
     {0x8000}},

    // The rewards screen.
    {"rewards_previous_page_wraps",
     rewards_override,
     0x02180870,
     kRewards5,
     {{4, kO}},
     {{1372, 140}},
     1,
     {{kO + 12390, 1, 3}},
     1,
     {},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().dialog_seen.load()); }},
    {"rewards_two_clicks_step_twice",
     rewards_override,
     0x02180870,
     kRewards5,
     {{4, kO}},
     {{1612, 140}},
     2,
     {{kO + 12390, 1, 2}},
     2},
    {"rewards_pages_click_elsewhere_confirms",
     rewards_override,
     0x02180870,
     kRewards5,
     {{4, kO}},
     {{900, 600}},
     1,
     {},
     0,
     {0x8000}},
    {"rewards_list",
     rewards_override,
     0x02180870,
     all(word_at(kO + 12276, 1), b8(kO + 12391, 3)),
     {{4, kO}},
     {{510, 401}},
     1,
     {{kO + 12390, 1, 2}},
     1,
     {0x8000}},
    {"rewards_grid",
     rewards_override,
     0x02180870,
     all(word_at(kO + 12276, 1), b8(kO + 2, 1), b8(kO + 12402, 2)),
     {{4, kO}},
     {{1496, 302}},
     0,
     {{kO + 12399, 1, 1}, {kO + 12398, 1, 4}},
     1},
    {"rewards_other_state_confirms_each_click",
     rewards_override,
     0x02180870,
     word_at(kO + 12276, 9),
     {{4, kO}},
     {{900, 600}},
     2,
     {},
     0,
     {0x8000, 0x8000}},

    // Markers and trackers.
    {"options_page_23_hides_two_pad_bits_from_the_body",
     options_page_override,
     0x0275BD84,
     kPad,
     {{3, kO}, {4, 23}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] {
         // The object comes from r3 and the page number from r4. The empty list of writes in this
         // row also shows that the pad words are back in place after the body.
         EXPECT_EQ(st().options_object.load(), kO);
         EXPECT_EQ(st().options_page_no.load(), 23u);
         EXPECT_EQ(st().options_frame.load(), st().menu_frame.load());
     }},
    {"message_choice_is_remembered",
     message_choice_override,
     0x0261C0FC,
     nullptr,
     {{7, 1}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] {
         // The choice is taken from r7 on entry.
         EXPECT_EQ(st().message_choice.load(), 1);
         EXPECT_EQ(st().message_frame.load(), st().menu_frame.load());
         EXPECT_TRUE(st().dialog_seen.load());
     }},
    {"creation_object_is_tracked",
     track_start_menu_override,
     0x0275412C,
     nullptr,
     {{3, kO}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] {
         // Object and frame are stored together, so a reader can tell an object seen in this frame
         // from an old one.
         EXPECT_EQ(st().creation_object.load(), kO);
         EXPECT_EQ(st().creation_frame.load(), st().menu_frame.load());
     }},
    {"menu_object_is_tracked",
     track_menu_object_override,
     0x0268E7DC,
     nullptr,
     {{3, kO}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] {
         EXPECT_EQ(st().tracked_menu_object.load(), kO);
         EXPECT_EQ(st().tracked_menu_frame.load(), st().menu_frame.load());
     }},
    {"pointer_screen_marks",
     pointer_screen_override,
     0x0221A430,
     nullptr,
     {},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().pointer_screen_seen.load()); }},
    {"online_choice_leaves_clicks_to_the_menu_frame",
     online_choice_override,
     0x026ACF64,
     nullptr,
     {{3, kO}},
     {{960, 540}},
     1,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     1,
     [] {
         EXPECT_TRUE(st().pointer_screen_seen.load());
         // Without the probe the override does not ask for the pointer at all, and the click stays
         // pending. ProbeLines covers the other side, where 3 is expected here.
         EXPECT_EQ(st().pointer_active.load(), 0);
     }},
    {"results_view_marks_the_dialog",
     results_view_override,
     0x020E8DD4,
     b8(kO, 3),
     {{4, kO}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().dialog_seen.load()); }},
    {"spot_picker_runs_before_the_body",
     spot_picker_override,
     0x021C3DCC,
     b8(kO2 + 2, 1),
     {{3, kO}, {4, kO2}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().pointer_screen_seen.load()); }},
    {"spot_picker_b_runs_before_the_body",
     spot_picker_b_override,
     0x021C4304,
     b8(kO2 + 2, 1),
     {{3, kO}, {4, kO2}},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_TRUE(st().pointer_screen_seen.load()); }},
    {"direction_reader_records_its_caller",
     direction_reader_override_2,
     0x020432BC,
     nullptr,
     {},
     std::nullopt,
     0,
     {},
     0,
     {},
     0,
     0,
     {},
     1,
     0,
     [] { EXPECT_EQ(st().direction_readers, (std::set<uint32_t>{kEntryLr})); }},
};

INSTANTIATE_TEST_SUITE_P(Table, MenuOverrides, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts letters, digits and underscores here and needs
                             // the names to be unique, so a new case has to keep to both.
                             return std::string(info.param.name);
                         });

// Shares the fixture but not the table's preparation: a test here sets up the frame, the pointer
// and the registers itself. s goes stale when a test calls reset_menu_state() and has to be
// fetched again.
struct MenuOverrideLines : testing::Test, MenuWorld {
    MenuMouseState* s = &menu_mouse_state();
};

// A click off the one-button dialog's button, then the pointer moved onto it with no
// click: nothing is confirmed in the later frame.
TEST_F(MenuOverrideLines, AClickNoHandlerUsedIsNotConfirmedLater) {
    struct Step {
        const char* name;
        GuestFn fn;
        std::function<void(uint8_t*)> lay_out;
        std::optional<std::pair<float, float>> first, later;
    };
    // The two ways a click can go unused: on the picture but off the button, or with no pointer
    // position at all. The later position does lie on an entry, so a click kept by mistake would
    // confirm there.
    const Step steps[] = {
        {"one-button dialog", dialog_button_override, b8(kO + 1, 0), {{1000, 530}}, {{1400, 530}}},
        {"yes/no dialog", yes_no_override, word_at(kO, 1), std::nullopt, {{800, 630}}},
        {"grid family", list8_override, kList8, std::nullopt, {{1470, 327}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        reset();
        reset_menu_state();
        s = &menu_mouse_state();  // the renewed record
        s->pointer = pointer.make();
        pointer.presses.clear();
        step.lay_out(world.mem);
        const auto run = [&](std::optional<std::pair<float, float>> at, int clicks) {
            s->menu_frame.fetch_add(1);
            pointer.at = at;
            // Adds to what is left instead of overwriting it, so a click the first frame failed to
            // drop would still be there in the second.
            s->pending_clicks = s->pending_clicks.load() + clicks;
            world.ctx = GuestContext{};
            world.ctx.r[1] = kStackTop;
            // The dialog with a button takes its object in r4 and the other two theirs in r3, so
            // one setup serves all three steps.
            world.ctx.r[3] = world.ctx.r[4] = kO;
            // The values 4 and 8 in r5 and r6 select the first layout of the yes/no dialog, where
            // 800,630 is the first choice. The other two screens get them as well.
            world.ctx.r[5] = 4;
            world.ctx.r[6] = 8;
            step.fn(&world.ctx, world.mem);
            return world.ctx.r[4];
        };
        run(step.first, 1);
        // The drop must happen in the frame of the click itself, not just before the next one.
        EXPECT_EQ(s->pending_clicks.load(), 0);
        const uint32_t r4 = run(step.later, 0);
        EXPECT_TRUE(pointer.presses.empty());
        // Covers the screens that confirm through r4, which an empty press list would not show. r4
        // started as kO, 0x20100000, where bit 0x10 is clear, so finding it set could only mean a
        // confirm.
        EXPECT_EQ(r4 & 0x10u, 0u);
    }
}

TEST_F(MenuOverrideLines, OptionsPage23PutsThePadWordsBackWhateverTheBodyDid) {
    kPad(world.mem);
    uint32_t seen_held = 0, seen_pressed = 0;
    program(0x0275BD84, [&](GuestContext*, uint8_t* m) {
        seen_held = word(m, kW + 108);
        seen_pressed = word(m, kW + 128);
        // Makes the restore visible: the override has to write back the words it saved before the
        // call, not merely set the two bits again in whatever the body left.
        put_word(m, kW + 108, 0x12345678);  // the body changes the words it saw
        put_word(m, kW + 128, 0);
    });
    world.ctx.r[3] = kO;
    world.ctx.r[4] = 23;
    options_page_override(&world.ctx, world.mem);
    // 0xFFFFFFFF without 0xC is 0xFFFFFFF3, and 0xF without 0xC is 0x3.
    EXPECT_EQ(seen_held, 0xFFFFFFF3u);
    EXPECT_EQ(seen_pressed, 0x00000003u);
    EXPECT_EQ(word(world.mem, kW + 108), 0xFFFFFFFFu);
    EXPECT_EQ(word(world.mem, kW + 128), 0x0000000Fu);
    world.ctx.r[4] = 22;  // other pages: the body alone
    options_page_override(&world.ctx, world.mem);
    // On page 22 nothing is saved or restored, so the body's own store stays.
    EXPECT_EQ(word(world.mem, kW + 108), 0x12345678u);
}

// Plays a series of calls with the probe on and compares the whole output as one text, so a line
// printed too often fails just like a missing one. Later steps reuse the registers and memory left
// by earlier ones, so their order matters.
TEST_F(MenuOverrideLines, ProbeLines) {
    s->probe = true;
    testing::internal::CaptureStdout();
    // The yes/no line once per appearance: again only after more than 60 frames without a call.
    for (uint32_t f : {100u, 101u, 102u, 162u, 223u}) {
        // Frames 101 and 102 follow directly and stay silent. 162 is 60 after 102, which is not
        // yet more than 60. 223 is 61 after 162 and prints again, since silent calls count as
        // appearances too.
        s->menu_frame = f;
        world.ctx = {};
        world.ctx.r[1] = kStackTop;
        world.ctx.lr = 0x02001000;
        // Printed as the masks 4 and 8. r3 is 0 here, so the dialog runs without a choice word.
        world.ctx.r[5] = 4;
        world.ctx.r[6] = 8;
        yes_no_override(&world.ctx, world.mem);
    }
    // The options list: the moved line, then whether the game kept the row written.
    kLobby(world.mem);
    world.ctx = {};
    world.ctx.r[1] = kStackTop;
    world.ctx.r[4] = kO;
    world.ctx.lr = 0x02002000;
    // The override remembers the pointer across calls: a quiet first call in a corner away
    // from every row makes the next one a move, whatever ran before in this process.
    s->probe = false;
    // The probe is off for this call so that the preparation itself leaves no line in the captured
    // text.
    pointer.at = {{1, 1}};
    options_list_override(&world.ctx, world.mem);
    s->probe = true;
    s->menu_frame = 400;
    // Row 1 of the second page, so the override writes 7 over cursor 8 and prints the move with
    // both numbers.
    pointer.at = {{1500, 326}};
    options_list_override(&world.ctx, world.mem);
    s->menu_frame = 401;
    // The pointer rests in frame 401, so there is no new move. The override compares the cursor
    // with the 7 it wrote a frame earlier and reports the 8 it finds.
    put_half(world.mem, kO + 4, 8);  // the game put its cursor back
    options_list_override(&world.ctx, world.mem);
    // Trackers and markers with their own probe lines.
    s->menu_frame = 402;
    world.ctx.r[3] = kO;
    world.ctx.r[4] = 18;
    start_menu_object();
    options_page_override(&world.ctx, world.mem);
    options_page_override(&world.ctx, world.mem);  // unchanged: no second line
    world.ctx.r[7] = 2;
    message_choice_override(&world.ctx, world.mem);
    // These three words are the numbers of the online choice line: 5 as the choice, 6 as +404,
    // which is 1028 in hexadecimal, and 7 as the lock.
    put_word(world.mem, kO + 1032, 5);
    put_word(world.mem, kO + 1028, 6);
    put_word(world.mem, kO + 1068, 7);
    world.ctx.r[3] = kO;
    pointer.at = {{960, 540}};
    online_choice_override(&world.ctx, world.mem);
    // Same values as the call before, so no second line; the results view and the rewards screen
    // are called twice below for the same reason.
    online_choice_override(&world.ctx, world.mem);
    EXPECT_EQ(s->pointer_active.load(), 3);  // with the probe the pointer is asked for
    put_byte(world.mem, kO2, 3);
    // Printed as view 2, while the bytes at +32 and +33 give the hunter 1/4.
    put_byte(world.mem, kO2 + 47, 2);
    put_byte(world.mem, kO2 + 32, 1);
    put_byte(world.mem, kO2 + 33, 4);
    world.ctx.r[4] = kO2;
    results_view_override(&world.ctx, world.mem);
    results_view_override(&world.ctx, world.mem);
    // State 1 with 3 entries at +12391 gives the cursor 0/3, and the word at +12420 is the yes/no
    // 9 at the end of the line.
    put_word(world.mem, kO + 12276, 1);
    put_byte(world.mem, kO + 12391, 3);
    put_word(world.mem, kO + 12420, 9);
    world.ctx.r[4] = kO;
    rewards_override(&world.ctx, world.mem);
    rewards_override(&world.ctx, world.mem);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menu probe: frame 100 yes/no from 02001000 masks 4 8\n"
              "menu probe: frame 223 yes/no from 02001000 masks 4 8\n"
              "menu probe: frame 400 options list 20100000 (from 02002000) mode 1 pointer 1500,326 -> row 7 "
              "(cursor 8, count 10)\n"
              "menu probe: frame 401 options list 20100000 (from 02002000) set 7, now 8\n"
              "menu probe: frame 402 options page 18 object 20100000 (start menu 00000000)\n"
              "menu probe: frame 402 message choice 2 (from 02002000)\n"
              "menu probe: frame 402 online choice 5 (+404 6, lock 7) pointer 960,540\n"
              "menu probe: frame 402 results view 2 hunter 1/4 row 0 col 0 (+23 0 +2C 0 +2D 0 +44 0)\n"
              "menu probe: frame 402 rewards state 1 sub 0 cursor 0/3 grid 0,0 yes/no 9\n");
}

// With learning on, callers and screen keys go into one set. The first two overrides are entered
// with the same LR and so leave a single entry, 0x02003000.
TEST_F(MenuOverrideLines, LearningRecordsCallersAndScreenKeys) {
    s->learn = true;
    world.ctx.lr = 0x02003000;
    world.ctx.r[3] = kO;
    bottom_pair_override(&world.ctx, world.mem);
    message_choice_override(&world.ctx, world.mem);
    put_byte(world.mem, kO2, 3);
    // The view number 2 becomes the low part of the key 0xE0000002.
    put_byte(world.mem, kO2 + 47, 2);
    world.ctx.r[4] = kO2;
    results_view_override(&world.ctx, world.mem);
    // The key 0xE1000501 carries the 5 from the low byte of this state in its second lowest byte,
    // and the 1 from +2 in its lowest.
    put_word(world.mem, kO + 12276, 0x10005);
    put_byte(world.mem, kO + 2, 1);
    world.ctx.r[4] = kO;
    rewards_override(&world.ctx, world.mem);
    EXPECT_EQ(s->direction_readers, (std::set<uint32_t>{0x02003000, 0xE0000002, 0xE1000501}));
}

}  // namespace

namespace {

// Holds the table of overrides to a fixed list, then installs it and enters one function the way
// guest code would. Adding or moving an override means changing this list at the same place.
TEST(MenuOverrideInstall, EveryOverrideAtItsGameFunction) {
    // The game functions in installation order; the last three only with TNRX_MENU_LEARN.
    const uint32_t kAddresses[] = {
        0x0221A430, 0x0275BD84, 0x020435B4, 0x0261C0FC, 0x0275412C, 0x0268E7DC, 0x0221C614, 0x02217F10,
        0x021F1140, 0x021E3978, 0x021F1B00, 0x021CE834, 0x021E55A8, 0x021EF1A8, 0x021D8C8C, 0x02863258,
        0x026ACF64, 0x022101F4, 0x021D431C, 0x02043308, 0x021D4420, 0x021D2724, 0x021D24BC, 0x021EFA70,
        0x026AD984, 0x021C3DCC, 0x021C4304, 0x020E8DD4, 0x02180870, 0x020431F8, 0x020432BC, 0x020432C8};
    const auto rows = menu_override_rows();
    // Ends the test on a different length, since the loop indexes kAddresses by the rows.
    ASSERT_EQ(rows.size(), std::size(kAddresses));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].address, kAddresses[i]) << i;
        // Of the 32 rows, indexes 29, 30 and 31 are the ones for learning.
        EXPECT_EQ(rows[i].learn_only, i >= 29) << i;
    }
    MenuWorld world;
    // Has to be set before the registration, because the loop below expects all 32 slots to be
    // filled, those for learning included. It is removed right afterwards so that it does not
    // reach later tests in this process.
    setenv("TNRX_MENU_LEARN", "", 1);
    register_menu_mouse(world.pointer.make());
    unsetenv("TNRX_MENU_LEARN");
    for (const MenuOverrideRow& row : rows) EXPECT_EQ(hook_slot(row.address)->load(), row.override_fn);
    // Through the trampoline the override runs, and the body once.
    world.world.ctx.r[3] = kO;
    // Enters through the guest function and not the override itself. The tracked object shows that
    // the slot was followed, and the count of 1 that the override reached the body without coming
    // back through its own hook.
    guest_0275412c(&world.world.ctx, world.mem());
    EXPECT_EQ(menu_mouse_state().creation_object.load(), kO);
    EXPECT_EQ(calls(0x0275412C), 1);
}

}  // namespace
