// Display lists: recording instead of running, the size the guest sees, replay through
// the immediate forms into the renderer, nesting, replacement and the depth limit.
#include <bit>

#include "tests/gfx/gx2_fixture.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::gfx::gx2;
using tnrx::gfx::gx2_draw_state;

// The buffers lie 0x1000 bytes apart, so a list of 4096 bytes at kList, the largest size used
// here, ends exactly where kInner begins.
constexpr uint32_t kList = kData + 0x1000;
constexpr uint32_t kInner = kData + 0x2000;

// Handlers are called by name through guest contexts. What they recorded or ran is then read from
// the draw state, the counters in gx2() and the recording renderer that setup_gx2() installs.
class DisplayList : public Gx2World {
protected:
    void SetUp() override {
        Gx2World::SetUp();
        setup_gx2();
    }
    // Passes kList whichever list was begun. The test that begins twice relies on this: the
    // finished list is filed under the address given at the begin, not the one given here.
    uint32_t end_list() { return call_r3("GX2EndDisplayList", ctx({kList})); }
};

// The expected size is 16 bytes per command, at least 32, and then at most the buffer. 100
// commands make 1600, cut to 1000 by the smaller buffer; 3 make 48, so there is no rounding up to
// 64; an empty list gives 32, or 16 when the buffer holds only 16.
TEST_F(DisplayList, EndGivesTheRecordedSizeBoundByTheBuffer) {
    struct Case {
        uint32_t commands, buffer, expected;
    };
    for (const Case c : {Case{100, 1000, 1000}, Case{100, 4096, 1600}, Case{0, 16, 16}, Case{0, 32, 32},
                         Case{0, 4096, 32}, Case{1, 4096, 32}, Case{3, 4096, 48}}) {
        call("GX2BeginDisplayListEx", ctx({kList, c.buffer}));
        for (uint32_t i = 0; i < c.commands; ++i) call("GX2Invalidate", ctx({i}));
        EXPECT_EQ(end_list(), c.expected) << c.commands << " in " << c.buffer;
    }
    // The loop ended its last list, so nothing is being recorded and this second end has no size
    // to give.
    EXPECT_EQ(call_r3("GX2EndDisplayList", ctx({kList})), 0u) << "no recorder";
}

TEST_F(DisplayList, DrawStateAndParamsReachTheRendererThroughAReplay) {
    // 100 commands in a 1000-byte buffer: state setters, then draws.
    set_word(kStackTop - 0x100 + 8, 3);   // front fail op (stack word 0)
    set_word(kStackTop - 0x100 + 12, 9);  // back func, & 7 = 1
    // Word 0 of the stack arguments sits at offset 8, so offset 24 is word 4: (24 - 8) / 4.
    set_word(kStackTop - 0x100 + 24, 6);  // back fail op
    call("GX2BeginDisplayListEx", ctx({kList, 1000}));
    call("GX2SetVertexShader", ctx({0x10004000}));
    GuestContext viewport = ctx();
    for (int i = 1; i <= 6; ++i) viewport.f[i].ps0 = i * 10.0;
    call("GX2SetViewport", viewport);
    // The eight register arguments end with the front face's func 2, zpass 4 and zfail 5. The
    // remaining operations come from the stack words set above.
    call("GX2SetDepthStencilControl", ctx({1, 1, 3, 1, 1, 2, 4, 5}));
    // Each draw has its own first vertex, which lets params[5] be matched to the sixth draw. With
    // the three setters before them these make 100 commands.
    for (int i = 0; i < 97; ++i) call("GX2DrawEx", ctx({4, 36, uint32_t(i), 0}));
    // 100 commands would need 1600 bytes. The buffer bounds only the size reported: the replay
    // below still runs all 100.
    ASSERT_EQ(end_list(), 1000u);

    // Recording changed nothing and drew nothing.
    EXPECT_EQ(gx2_draw_state().vs, 0u);
    EXPECT_TRUE(renderer->params.empty());
    EXPECT_TRUE(gx2().frame_draws.empty());

    set_word(kStackTop - 0x100 + 8, 0);  // the replay must use the recorded words
    gx2().frame_dump_set.insert(hle_state()->frame_count.load() + 1);  // this frame's log is wanted
    call("GX2DirectCallDisplayList", ctx({kList, 1000}));
    ASSERT_EQ(renderer->params.size(), 97u);
    const tnrx::gfx::DrawParams& p = renderer->params[5];
    EXPECT_EQ(p.mode, 4u);
    EXPECT_EQ(p.count, 36u);
    EXPECT_EQ(p.first, 5u);
    EXPECT_EQ(p.instances, 1u) << "instances 0 reaches the renderer as 1";
    EXPECT_EQ(p.indexed, 0);
    const tnrx::gfx::DrawState& s = renderer->states[5];
    EXPECT_EQ(s.vs, 0x10004000u);
    EXPECT_FLOAT_EQ(s.viewport[0], 10.0f);
    EXPECT_FLOAT_EQ(s.viewport[5], 60.0f);
    EXPECT_TRUE(s.depth_test && s.depth_write && s.stencil_test && s.back_stencil);
    EXPECT_EQ(s.depth_func, 3u);
    EXPECT_EQ(s.front.func, 2u);
    EXPECT_EQ(s.front.zpass_op, 4u);
    EXPECT_EQ(s.front.zfail_op, 5u);
    EXPECT_EQ(s.front.fail_op, 3u);
    EXPECT_EQ(s.back.func, 1u);
    EXPECT_EQ(s.back.fail_op, 6u);
    EXPECT_EQ(gx2().frame_draws.size(), 97u);
    EXPECT_EQ(gx2().frame_draws[5].instances, 0u) << "summarised as the guest gave it";
    ASSERT_FALSE(gx2().frame_log.empty());
    EXPECT_EQ(gx2().frame_log[0], "draw 0");
    EXPECT_EQ(gx2().replayed_cmds.load(), 100u);
    EXPECT_FALSE(renderer->unlocked_call);
    EXPECT_FALSE(tnrx::gfx::gx2_lock_held()) << "released after the replay";

    // A replay does not use the list up, and the counter adds up over replays: 100 + 100.
    call("GX2DirectCallDisplayList", ctx({kList, 1000}));
    EXPECT_EQ(gx2().replayed_cmds.load(), 200u);
}

TEST_F(DisplayList, NestedListIsLookedUpWhenReplayedAndSecondListReplacesFirst) {
    call("GX2BeginDisplayListEx", ctx({kList, 4096}));
    // No list exists at kInner yet, so the recorded call can hold only the address. It is resolved
    // when kList is replayed.
    call("GX2DirectCallDisplayList", ctx({kInner, 0}));
    end_list();
    call("GX2BeginDisplayListEx", ctx({kInner, 4096}));
    call("GX2SetPixelShader", ctx({0x111}));
    call_r3("GX2EndDisplayList", ctx({kInner}));
    call("GX2DirectCallDisplayList", ctx({kList, 0}));
    EXPECT_EQ(gx2_draw_state().ps, 0x111u);
    // The nested call itself counts as a command, as does the setter inside the inner list: 1 + 1.
    EXPECT_EQ(gx2().replayed_cmds.load(), 2u);

    call("GX2BeginDisplayListEx", ctx({kInner, 4096}));
    call("GX2SetPixelShader", ctx({0x222}));
    call_r3("GX2EndDisplayList", ctx({kInner}));
    EXPECT_EQ(tnrx::gfx::gx2_cmd_vector_pool_size(), 1u) << "the replaced list's vector is kept";
    // kList was not recorded again, yet its replay must find the new inner list.
    call("GX2DirectCallDisplayList", ctx({kList, 0}));
    EXPECT_EQ(gx2_draw_state().ps, 0x222u);
}

TEST_F(DisplayList, BeginTwiceKeepsOnlyTheSecondAndUnknownListsDoNothing) {
    call("GX2BeginDisplayListEx", ctx({kList, 4096}));
    call("GX2SetVertexShader", ctx({0x1}));
    call("GX2BeginDisplayListEx", ctx({kInner, 4096}));
    call("GX2SetVertexShader", ctx({0x2}));
    // One command and two commands both give 32, so the size cannot tell whether the first
    // recording was dropped. The two lookups below do.
    EXPECT_EQ(end_list(), 32u);
    EXPECT_EQ(tnrx::gfx::gx2_find_display_list(kList), nullptr);
    ASSERT_NE(tnrx::gfx::gx2_find_display_list(kInner), nullptr);
    call("GX2DirectCallDisplayList", ctx({kList, 0}));
    EXPECT_EQ(gx2().replayed_cmds.load(), 0u);
    call("GX2DirectCallDisplayList", ctx({kInner, 0}));
    EXPECT_EQ(gx2_draw_state().vs, 0x2u);
}

TEST_F(DisplayList, SelfCallingListsEndAtTheDepthLimit) {
    // A calls B, B calls A and draws: without a limit the host stack overflows.
    call("GX2BeginDisplayListEx", ctx({kList, 4096}));
    call("GX2DirectCallDisplayList", ctx({kInner, 0}));
    end_list();
    call("GX2BeginDisplayListEx", ctx({kInner, 4096}));
    // The draw stands before the call back to kList, so the deepest run of this list still draws
    // although its own call is refused.
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    call("GX2DirectCallDisplayList", ctx({kList, 0}));
    call_r3("GX2EndDisplayList", ctx({kInner}));
    testing::internal::CaptureStderr();
    call("GX2DirectCallDisplayList", ctx({kList, 0}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("gx2: display list"), std::string::npos) << err;
    // Depth 1 is A; B runs at depths 2, 4, ..., 32 and draws once each.
    EXPECT_EQ(renderer->params.size(), tnrx::gfx::kMaxDisplayListDepth / 2);
    // Cutting the recursion short must still release the lock.
    EXPECT_FALSE(tnrx::gfx::gx2_lock_held());
}

using DisplayListDeath = DisplayList;

TEST_F(DisplayListDeath, RangesPastFourGigabytesAreGuestMemoryFaults) {
    // 0xFFFFFF00 + 0x200 is 0x100000100, past 32 bits. EXPECT_EXIT runs the call in a child
    // process, so the test goes on after the exit.
    EXPECT_EXIT(call("GX2BeginDisplayListEx", ctx({0xFFFFFF00, 0x200})), testing::ExitedWithCode(3),
                "guest memory fault");
    // A valid list is recorded first, which leaves the low stack pointer as the only cause of the
    // second fault.
    call("GX2BeginDisplayListEx", ctx({kList, 64}));
    call("GX2Invalidate", ctx());
    end_list();
    GuestContext low = ctx({kList, 0});
    low.r[1] = 0x80;  // the replay frame would wrap below address 0
    EXPECT_EXIT(call("GX2DirectCallDisplayList", low), testing::ExitedWithCode(3), "guest memory fault");
}

// A replayed list writes the draw state through the setters: the draws it makes, and the
// first one after it, carry the groups its setters wrote.
TEST_F(DisplayList, AReplayTellsTheGroupsItsSettersWrote) {
    using namespace tnrx::gfx;
    // The first draw carries all groups. Making it here lets the later masks show only what the
    // setters wrote.
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    call("GX2BeginDisplayListEx", ctx({kList, 1000}));
    call("GX2SetPixelUniformBlock", ctx({1, 16, kData}));
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    call("GX2SetVertexUniformBlock", ctx({0, 16, kData}));
    end_list();
    EXPECT_EQ(renderer->params.size(), 1u) << "recording draws nothing";
    // The two uniform setters have only been recorded so far, so this draw must see no group
    // written.
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    EXPECT_EQ(renderer->written.back(), 0u);
    call("GX2DirectCallDisplayList", ctx({kList, 1000}));
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    ASSERT_EQ(renderer->params.size(), 5u);
    // Entries 0 and 1 are the draws before the replay, 2 and 3 the replayed ones, 4 the draw after
    // it. The pixel block reaches only the first replayed draw; the vertex block, set after both,
    // waits for entry 4.
    EXPECT_EQ(renderer->written[2], kGroupUniformBlocks << kStagePixel);
    EXPECT_EQ(renderer->written[3], 0u);
    EXPECT_EQ(renderer->written[4], kGroupUniformBlocks << kStageVertex);
}

}  // namespace
