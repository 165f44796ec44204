// Game text overrides: keys with and without a caller, blocks reused and grown, no block to
// be had, and the lookup trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/guest_data.h"
#include "game/text/text_overrides.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "tests/game/game_fixture.h"

using namespace tnrx;

using namespace tnrx::game;
using namespace tnrx::game_fixture;

namespace {

// Looks texts up through the guest function at 0x02141DE0, whose programmed body answers with the
// address of the game's own text in r3. A registered override replaces that address with one of a
// block in guest memory, so the tests tell the two apart by comparing addresses or by reading the
// text there. The position of object_cursor shows how much memory a block took. Programmed bodies,
// call counts and overrides are all renewed before each test.
constexpr uint32_t kGameText = kObjects + 0x100;

struct TextOverrides : testing::Test {
    GuestWorld world;
    void SetUp() override {
        // Has to come before program() below, because it drops every programmed body along with
        // the call counts.
        reset();
        renew_text_overrides();  // the blocks of earlier tests were in their own guest memory
        // Nine characters and the terminating NUL. The line break is there for the trace test,
        // which expects it printed as a dot.
        std::memcpy(world.mem + kGameText, "game\nline", 10);
        program(0x02141DE0, [](GuestContext* c, uint8_t*) { c->r[3] = kGameText; });
    }
    // Looks (group, index) up from caller; returns r3.
    uint32_t lookup(uint32_t group, uint32_t index, uint32_t caller = 0x02000004) {
        world.ctx.r[3] = 0;
        world.ctx.r[4] = group;
        world.ctx.r[5] = index;
        // The link register holds the return address, and this is what an override's caller is
        // compared with.
        world.ctx.lr = caller;
        guest_02141de0(&world.ctx, world.mem);
        return world.ctx.r[3];
    }
    std::string text_at(uint32_t address) { return reinterpret_cast<const char*>(world.mem + address); }
};

TEST_F(TextOverrides, KeysWithAndWithoutACaller) {
    register_text_override(46, 395, "any caller");
    register_text_override(47, 180, "only there", 0x026508C4);
    register_text_override(48, 1, "general");
    // The same key can be registered with and without a caller. The exact caller wins, and an
    // address only 4 bytes further on gets the general text.
    register_text_override(48, 1, "special", 0x02001000);
    EXPECT_EQ(text_at(lookup(46, 395, 0x02222220)), "any caller");
    EXPECT_EQ(lookup(47, 180, 0x02222220), kGameText);
    EXPECT_EQ(text_at(lookup(47, 180, 0x026508C4)), "only there");
    EXPECT_EQ(text_at(lookup(48, 1, 0x02001000)), "special");
    EXPECT_EQ(text_at(lookup(48, 1, 0x02001004)), "general");
    EXPECT_EQ(lookup(46, 396), kGameText);
    EXPECT_EQ(calls(0x02141DE0), 6);  // the body runs on every lookup
}

TEST_F(TextOverrides, BlocksAreReusedAndGrown) {
    register_text_override(5, 5, std::string(10, 'a'));
    const uint32_t first = lookup(5, 5);
    // Eleven bytes are needed, yet the block takes 160, which leaves room for longer texts later.
    EXPECT_EQ(world.memory.object_cursor.load(), first + 160);
    // With its NUL this is exactly 160 bytes, the longest text that still fits the first block.
    register_text_override(5, 5, std::string(159, 'b'));
    EXPECT_EQ(lookup(5, 5), first);
    EXPECT_EQ(text_at(first), std::string(159, 'b'));
    register_text_override(5, 5, std::string(300, 'c'));
    const uint32_t grown = lookup(5, 5);
    EXPECT_NE(grown, first);
    // A text above the minimum gets just what it needs: 300 characters and the NUL.
    EXPECT_EQ(world.memory.object_cursor.load(), grown + 301);
    EXPECT_EQ(text_at(grown), std::string(300, 'c'));
    // A later shorter text stays in the grown block, terminated.
    register_text_override(5, 5, "d");
    EXPECT_EQ(lookup(5, 5), grown);
    EXPECT_EQ(text_at(grown), "d");
}

TEST_F(TextOverrides, NoBlockToBeHadKeepsTheGamesText) {
    // The text needs only 13 bytes and would fit into these 16, but the smallest block of 160 does
    // not.
    world.memory.object_cursor.store(GuestMemory::kHleAreaEnd - 16);
    register_text_override(9, 9, "does not fit");
    EXPECT_EQ(lookup(9, 9), kGameText);
    EXPECT_EQ(text_at(kGameText), "game\nline");
}

TEST_F(TextOverrides, TraceListsEachKeyOnceWithItsText) {
    // Indices 100 to 200 of group 46, which the trace prints as 0x2E. It is set before
    // install_text_trace, and the capture starts before it too, because installing prints the
    // first line.
    setenv("TNRX_TRACE_TEXT", "100-200:46", 1);
    testing::internal::CaptureStdout();
    install_text_trace();
    register_text_override(46, 150, "mine");
    lookup(46, 100);
    lookup(46, 100);
    lookup(46, 150, 0x02000100);
    // Neither this group nor index 201 below matches the filter, while index 200 does, as the
    // range includes its end.
    lookup(47, 150);
    lookup(46, 201);
    world.ctx.r[3] = 0;
    // A null text address must be traced as an empty string.
    program(0x02141DE0, [](GuestContext* c, uint8_t*) { c->r[3] = 0; });
    lookup(46, 200);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "text trace: indices 100-200 (one group)\n"
              "text: group 0x2E index 100 from 0x02000004: \"game.line\"\n"
              "text: group 0x2E index 150 from 0x02000100: \"mine\"\n"
              "text: group 0x2E index 200 from 0x02000004: \"\"\n");
    unsetenv("TNRX_TRACE_TEXT");
}

TEST_F(TextOverrides, TraceOfEveryGroupCutsAtSixtyCharacters) {
    setenv("TNRX_TRACE_TEXT", "100-200", 1);
    testing::internal::CaptureStdout();
    install_text_trace();
    // Without a group in the setting every group is traced. Of these 70 characters 60 are printed.
    register_text_override(1, 100, std::string(70, 'x'));
    lookup(1, 100);
    lookup(2, 99);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "text trace: indices 100-200\n"
              "text: group 0x01 index 100 from 0x02000004: \"" +
                  std::string(60, 'x') + "\"\n");
    unsetenv("TNRX_TRACE_TEXT");
}

}  // namespace
