// The draw's components on their own, through fakes of the renderer and without a device:
// which targets a draw gets and when they are asked for again, when the open rendering is
// kept or ended, when a stage's descriptor set is reused or written anew, when a draw counts
// as made from the same fixed state, which binding commands a draw records after the last
// one, how sampler entries find their images, and how the inputs are split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gfx/renderer/draw/draw_inputs.h"
#include "gfx/renderer/draw/fixed_state_memo.h"
#include "tests/gfx/renderer/draw_components_fakes.h"
#include "tests/gfx/renderer/streams_fixture.h"

using namespace tnrx::gfx;
using namespace tnrx::gfx::fakes;
using Lines = std::vector<std::string>;

namespace {

// A draw state whose colour buffers 0-7 lie at 0x1000 * (i + 1) and whose depth buffer at
// 0x20000, none of them valid yet.
DrawState target_state() {
    DrawState s;
    // The address encodes the slot: slot 2 lies at 0x3000, and 0x3000 / 0x1000 - 1 gives 2 back.
    // RenderingScopeTest names its images that way, and the refused lists below pick targets by
    // these addresses.
    for (uint32_t i = 0; i < 8; ++i) s.color_buffers[i] = surface(0x1000 * (i + 1), 640, 480);
    s.depth_buffer = surface(0x20000, 640, 480);
    return s;
}

// ---------------------------------------------------------------------------------------------
// DrawTargets

TEST(DrawTargetsTest, ChoosesTheWrittenSlotsTheDepthTargetAndTheSmallestArea) {
    // Each row is one draw. A colour slot gets a target when its buffer is bound and the mask
    // writes at least one of its channels; the depth buffer has to be bound and used by the depth
    // test, a depth write or the stencil test.
    const struct {
        const char* what;
        // Four bits per colour slot, slot i at bits 4 * i to 4 * i + 3. 0xF00 writes slot 2 alone,
        // and 0x080 sets one bit of slot 1's nibble, which is enough.
        uint32_t mask;
        std::vector<uint32_t> valid;  // colour buffers bound
        bool depth_valid, depth_test, depth_write, stencil_test;
        // Guest addresses the source gives no target for: 0x1000 is colour slot 0, 0x2000 slot 1
        // and 0x20000 the depth buffer.
        std::vector<uint32_t> refused;
        // What choose returns: true when at least one target, colour or depth, was made. Depth
        // alone is enough, with a colour count of 0.
        bool chosen;
        // One past the highest slot that got a target, not the number of targets. With slot 0
        // refused and slot 1 made it is 2 and slot 0 stays empty; with slot 1 refused it drops to
        // 1.
        uint32_t count;
        std::string slots;  // per slot below the count: 'c' a target, '-' empty
        // Stencil goes with a depth target: the row whose depth buffer is not bound has the
        // stencil test on and still expects false.
        bool depth, stencil;
    } cases[] = {
        {"only target 2 written",
         0xF00,
         {0, 1, 2},
         false,
         false,
         false,
         false,
         {},
         true,
         3,
         "--c",
         false,
         false},
        {"bound but not written", 0x00F, {1}, false, false, false, false, {}, false, 0, "", false, false},
        {"written but not bound", 0x0FF, {1}, false, false, false, false, {}, true, 2, "-c", false, false},
        {"one bit of a nibble writes",
         0x080,
         {1},
         false,
         false,
         false,
         false,
         {},
         true,
         2,
         "-c",
         false,
         false},
        {"depth bound, nothing uses it", 0, {}, true, false, false, false, {}, false, 0, "", false, false},
        {"depth test alone", 0, {}, true, true, false, false, {}, true, 0, "", true, false},
        {"depth write alone", 0, {}, true, false, true, false, {}, true, 0, "", true, false},
        {"stencil alone", 0, {}, true, false, false, true, {}, true, 0, "", true, true},
        {"depth not bound", 0xF, {0}, false, true, true, true, {}, true, 1, "c", false, false},
        {"refused slot below a made one",
         0xFF,
         {0, 1},
         false,
         false,
         false,
         false,
         {0x1000},
         true,
         2,
         "-c",
         false,
         false},
        {"refused highest slot",
         0xFF,
         {0, 1},
         false,
         false,
         false,
         false,
         {0x2000},
         true,
         1,
         "c",
         false,
         false},
        {"every target refused",
         0xF,
         {0},
         true,
         true,
         false,
         false,
         {0x1000, 0x20000},
         false,
         0,
         "",
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the source and the DrawTargets are new for each row because they carry state:
        // DrawTargets would not ask again for a target it remembers, and the source keeps its list
        // of calls.
        Targets source;
        source.refused.insert(c.refused.begin(), c.refused.end());
        DrawState s = target_state();
        for (uint32_t i : c.valid) s.color_valid[i] = true;
        s.depth_valid = c.depth_valid, s.depth_test = c.depth_test, s.depth_write = c.depth_write,
        s.stencil_test = c.stencil_test;
        DrawTargets t;
        EXPECT_EQ(t.choose(source, s, c.mask), c.chosen);
        ASSERT_EQ(t.color_count(), c.count);
        std::string slots;
        for (uint32_t i = 0; i < t.color_count(); ++i) slots += t.colors()[i] ? 'c' : '-';
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(t.depth() != nullptr, c.depth);
        EXPECT_EQ(t.stencil(), c.stencil);
        // Colour targets are seeded from the guest, the depth target is not.
        for (const Targets::Call& call : source.calls) EXPECT_EQ(call.seed_from_guest, !call.depth);
    }
}

// The area takes the smallest width and the smallest height separately, so it may match no single
// target: colours of 1920x1080 and 1280x720 with a depth of 1000x2000 give 1000x720. A rendering
// must not reach outside any of its attachments.
TEST(DrawTargetsTest, RenderAreaIsTheSmallestWidthAndHeightApart) {
    Targets source;
    DrawState s = target_state();
    s.color_buffers[0] = surface(0x1000, 1920, 1080);
    s.color_buffers[1] = surface(0x2000, 1280, 720);
    s.color_valid[0] = s.color_valid[1] = true;
    DrawTargets t;
    ASSERT_TRUE(t.choose(source, s, 0xFF));
    EXPECT_EQ(t.width(), 1280u);
    EXPECT_EQ(t.height(), 720u);
    // A depth target narrower but taller takes part in each minimum on its own.
    s.depth_buffer = surface(0x20000, 1000, 2000);
    // Both flags are needed: a bound depth buffer that nothing uses is not a target and would
    // leave the area at 1280x720.
    s.depth_valid = s.depth_test = true;
    ASSERT_TRUE(t.choose(source, s, 0xFF));
    EXPECT_EQ(t.width(), 1000u);
    EXPECT_EQ(t.height(), 720u);
}

// The depth test is on in each row, so a depth target is there every time and stencil() alone
// varies. The last row has a format with stencil but not the test.
TEST(DrawTargetsTest, StencilNeedsTheTestAndAFormatWithStencil) {
    for (const auto& [format, test, stencil] :
         {std::tuple{VK_FORMAT_D24_UNORM_S8_UINT, true, true},
          std::tuple{VK_FORMAT_D32_SFLOAT_S8_UINT, true, true},
          std::tuple{VK_FORMAT_D16_UNORM_S8_UINT, true, true}, std::tuple{VK_FORMAT_D32_SFLOAT, true, false},
          std::tuple{VK_FORMAT_D16_UNORM, true, false},
          std::tuple{VK_FORMAT_D24_UNORM_S8_UINT, false, false}}) {
        SCOPED_TRACE(int(format));
        Targets source;
        // Set on the source while the draw state stays the same: the format that counts is that of
        // the image the source hands out.
        source.depth_format = format;
        DrawState s = target_state();
        s.depth_valid = s.depth_test = true;
        s.stencil_test = test;
        DrawTargets t;
        // Mask 0 writes no colour slot, so the depth target alone makes choose succeed.
        ASSERT_TRUE(t.choose(source, s, 0));
        EXPECT_EQ(t.stencil(), stencil);
    }
}

// One DrawTargets lives through the whole test, as its memory is what is tested; each expected
// number depends on the draws before it.
TEST(DrawTargetsTest, TargetsAreAskedForAgainOnlyWhenTheirSurfaceOrTheTargetsChange) {
    Targets source;
    DrawState s = target_state();
    s.color_valid[0] = true;
    s.depth_valid = s.depth_test = true;
    DrawTargets t;
    // Runs one draw's choice and returns how many targets the source was asked for meanwhile, from
    // the length of its call list before and after.
    const auto asked = [&] {
        const size_t n = source.calls.size();
        EXPECT_TRUE(t.choose(source, s, 0xF));
        return source.calls.size() - n;
    };
    EXPECT_EQ(asked(), 2u);  // colour 0 and depth
    EXPECT_EQ(asked(), 0u);  // remembered
    // Neither surface differs here; the count by itself makes the remembered targets stale.
    ++source.change_count;
    EXPECT_EQ(asked(), 2u);  // a target came or went: both asked again
    // The address stays the same, so a remembered target is matched by more than its address. The
    // new width also becomes the area's, as the depth target is still 640 wide.
    s.color_buffers[0].width = 320;
    EXPECT_EQ(asked(), 1u);  // the colour surface changed, the depth one did not
    EXPECT_EQ(t.width(), 320u);
    // Only the depth surface changes, so the single request that follows is for depth and colour 0
    // comes from memory.
    s.depth_buffer.format = 0x11;
    EXPECT_EQ(asked(), 1u);
    // A refused target is not remembered: the next draw asks for it again.
    s.color_buffers[0] = surface(0x9000, 64, 64);
    // The depth target is still to be had, which keeps choose returning true inside the lambda
    // although the draw's one colour slot is refused.
    source.refused.insert(0x9000);
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(asked(), 1u);
}

// Targets are recognised by their image pointer. The mask 0xF0 makes slot 1, at 0x2000, the colour
// target of the first draw.
TEST(DrawTargetsTest, RendersIntoItsOwnTargetsOnly) {
    Targets source;
    DrawState s = target_state();
    s.color_valid[1] = true;
    s.depth_valid = s.depth_write = true;
    DrawTargets t;
    ASSERT_TRUE(t.choose(source, s, 0xF0));
    EXPECT_TRUE(t.renders_into(source.at(0x2000)));
    EXPECT_TRUE(t.renders_into(source.at(0x20000)));
    GpuImage other;
    EXPECT_FALSE(t.renders_into(&other));
    // Choosing anew forgets the last draw's targets.
    s.color_valid[1] = false;
    s.depth_write = false;
    // Slot 0 takes the place of slot 1 so that there is still something to render into; without
    // any target choose would return false.
    s.color_valid[0] = true;
    ASSERT_TRUE(t.choose(source, s, 0xF));
    EXPECT_FALSE(t.renders_into(source.at(0x2000)));
    EXPECT_FALSE(t.renders_into(source.at(0x20000)));
}

// ---------------------------------------------------------------------------------------------
// RenderingScope

class RenderingScopeTest : public ::testing::Test {
protected:
    // A draw to colour slots `colors` (by buffer index) and, when `depth`, the depth target.
    const DrawTargets& draw(std::vector<uint32_t> colors, bool depth = false) {
        // The state starts out empty at each call, so a draw has exactly the slots it names.
        // `source` and `targets` live on, and a slot named again comes back as the same image,
        // which is what lets a rendering be kept.
        DrawState s = target_state();
        uint32_t mask = 0;
        // Makes the slot both bound and written, as one without the other yields no target. Slots
        // 0 and 1 together give the mask 0xFF.
        for (uint32_t i : colors) s.color_valid[i] = true, mask |= 0xFu << (4 * i);
        s.depth_valid = s.depth_test = depth;
        // The stencil test goes with depth, so the log reads "depth stencil" as long as the depth
        // format has a stencil part.
        s.stencil_test = depth;
        EXPECT_TRUE(targets.choose(source, s, mask));
        // Done after choose, since a draw may have brought in new images. A colour image is named
        // after its slot by way of its address: 0x2000 / 0x1000 - 1 gives "c1".
        for (const auto& [address, image] : source.images)
            host.names[image.get()] = address == 0x20000 ? "d" : "c" + std::to_string(address / 0x1000 - 1);
        // Refers to the fixture's one DrawTargets, which the next call of draw overwrites.
        return targets;
    }
    // Returns what this one entry recorded, as the log is cleared first. An empty result means
    // that the open rendering was kept.
    Lines enter(std::vector<uint32_t> colors, bool depth = false) {
        host.log.clear();
        EXPECT_TRUE(scope.enter(host, draw(std::move(colors), depth)));
        return host.log;
    }

    Targets source;
    DrawTargets targets;
    RenderingScope scope;
    // Built from `scope` and so declared after it: members are initialised in the order of their
    // declaration.
    Attachments host{scope};
};

// The steps run in sequence on one scope, and each expectation depends on what the step before
// left open, so rows cannot be moved without rewriting the lists. On a change the end comes first,
// because layout transitions are not allowed inside a rendering; then come the layouts of the new
// attachments, then the begin.
TEST_F(RenderingScopeTest, KeepsTheRenderingWhileTheAttachmentsAreTheSameAndEndsItOtherwise) {
    const struct {
        const char* what;
        std::vector<uint32_t> colors;
        bool depth;
        // After the size the colour slots appear in order, '-' for an empty one, so slot 1 alone
        // is told from slot 0 alone by its place too. Dropping a target is a change just as adding
        // one is.
        Lines recorded;
    } steps[] = {
        {"first draw", {0}, false, {"layout c0 colour", "begin 640x480 c"}},
        {"same target", {0}, false, {}},
        {"depth added",
         {0},
         true,
         {"end", "layout c0 colour", "layout d depth", "begin 640x480 c depth stencil"}},
        {"same again", {0}, true, {}},
        {"depth gone", {0}, false, {"end", "layout c0 colour", "begin 640x480 c"}},
        {"another slot", {1}, false, {"end", "layout c1 colour", "begin 640x480 - c"}},
        {"a second target",
         {0, 1},
         false,
         {"end", "layout c0 colour", "layout c1 colour", "begin 640x480 c c"}},
        {"the same pair", {0, 1}, false, {}},
        {"first of the pair", {0}, false, {"end", "layout c0 colour", "begin 640x480 c"}},
    };
    for (const auto& step : steps) EXPECT_EQ(enter(step.colors, step.depth), step.recorded) << step.what;
    EXPECT_TRUE(host.ops_ok);  // load and store every attachment in its attachment layout
}

TEST_F(RenderingScopeTest, ARenderingEndedElsewhereIsBegunAgainWithoutAnEnd) {
    enter({0}, true);
    EXPECT_TRUE(scope.attaches(source.at(0x1000)));
    EXPECT_TRUE(scope.attaches(source.at(0x20000)));
    EXPECT_FALSE(scope.attaches(source.at(0x2000)));
    // Answers for the open rendering by slot; slot 1 lies past its one colour attachment and gives
    // null.
    EXPECT_EQ(scope.color(0), source.at(0x1000));
    EXPECT_EQ(scope.color(1), nullptr);
    // A transfer ends the rendering (the renderer records the end when close says one was open).
    EXPECT_TRUE(scope.close());
    // Nothing is open the second time, so a caller that records an end when close returns true
    // records just one.
    EXPECT_FALSE(scope.close());
    EXPECT_FALSE(scope.is_open());
    EXPECT_FALSE(scope.attaches(source.at(0x1000)));
    // The attachments equal those of the first entry, which would have been kept had the rendering
    // still been open. Closed, it is recorded in full, with no "end" in front.
    EXPECT_EQ(enter({0}, true),
              (Lines{"layout c0 colour", "layout d depth", "begin 640x480 c depth stencil"}));
}

TEST_F(RenderingScopeTest, EmptySlotsHaveNoViewAndNoFormatAndADepthWithoutStencilNoStencilAttachment) {
    // Set before the first draw, while there is no depth target yet. draw still turns the stencil
    // test on, so the missing stencil attachment comes from the format alone.
    source.depth_format = VK_FORMAT_D32_SFLOAT;
    enter({2}, true);
    // Slot 2 alone gives three attachments, since an attachment's place in the array is the output
    // location the shader writes. The check is fatal because the lines below index up to 2.
    ASSERT_EQ(host.last_info.colorAttachmentCount, 3u);
    for (uint32_t i = 0; i < 2; ++i) {
        // In dynamic rendering a null view marks a colour attachment whose writes are discarded,
        // which is how a hole below the highest slot is passed on.
        EXPECT_EQ(host.views[i], VK_NULL_HANDLE) << i;
        EXPECT_EQ(host.formats[i], VK_FORMAT_UNDEFINED) << i;
    }
    EXPECT_NE(host.views[2], VK_NULL_HANDLE);
    EXPECT_EQ(host.formats[2], VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(host.depth_format_seen, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(host.log.back(), "begin 640x480 - - c depth");
}

TEST_F(RenderingScopeTest, ARenderingThatCouldNotBeBegunIsNotOpen) {
    host.begin_succeeds = false;
    EXPECT_FALSE(scope.enter(host, draw({0})));
    // Were the scope left open, the retry below would find the same attachments, keep them and
    // never begin a rendering.
    EXPECT_FALSE(scope.is_open());
    host.begin_succeeds = true;
    // Drops what the failed attempt recorded, so that the list below holds the second attempt
    // alone.
    host.log.clear();
    EXPECT_TRUE(scope.enter(host, draw({0})));
    EXPECT_EQ(host.log, (Lines{"layout c0 colour", "begin 640x480 c"}));  // tried again, nothing to end
}

// ---------------------------------------------------------------------------------------------
// StageSets

class StageSetsTest : public ::testing::Test {
public:
    // The members are public because the lambdas in the step tables reach them through a
    // StageSetsTest reference, which protected access would not allow from the derived test class.
    StageSetsTest() : bind(textures) {
        // The first 64 KiB and the last page of guest memory, bytes that never repeat in a block.
        guest.commit(0, 0x10000);
        // The cases that read up to and past the last guest address need this page.
        guest.commit(0xFFFFF000u, 0x1000);
        for (uint32_t a = 0; a < 0x10000; ++a) at(a) = uint8_t((a * 2654435761u) >> 24);
        // The address wraps to 0 after 0xFFFFFFFF, and that ends the loop; no 32-bit upper bound
        // lies above the last byte.
        for (uint32_t a = 0xFFFFF000u; a != 0; ++a) at(a) = uint8_t((a * 2654435761u) >> 24);
        // The second argument is the largest range a uniform block may get, 16384 bytes here.
        sets.configure(guest.base(), 16384);
        shader.set_layout = handle<VkDescriptorSetLayout>(0x10);
        // Block slot 0, declared as four vectors of 16 bytes. The stage's entry for the same slot
        // holds the guest address and size.
        shader.uniform_blocks = {{0, 4}};  // 64 bytes
        stage.uniform_blocks[0] = {0x100, 64};
    }
    uint8_t& at(uint32_t address) { return guest.base()[address]; }
    const uint8_t* bytes(uint32_t address) { return guest.base() + address; }
    // Asks for a set from whatever the shader, stage and frame members hold at that moment; the
    // tests change those members between calls.
    VkDescriptorSet set(uint32_t stage_index = 0) {
        return sets.set_for(host, bind, frame, stage_index, shader, stage);
    }
    // Descriptor writes so far. A call that returns a set and leaves this number alone has reused
    // one.
    size_t written() const { return host.writes.size(); }

    GuestSpace guest;
    Sets host;
    Textures textures;
    TextureBinding bind;
    StageSets sets;
    LoadedShader shader;
    StageState stage;
    uint64_t frame = 5;
};

TEST_F(StageSetsTest, ReusesASetWhoseBlocksHoldTheSameBytesAndWritesOneWhenTheyDiffer) {
    const VkDescriptorSet first = set();
    ASSERT_NE(first, VK_NULL_HANDLE);
    ASSERT_EQ(written(), 1u);
    EXPECT_EQ(host.writes[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(host.writes[0].binding, 0u);
    EXPECT_EQ(host.writes[0].range, 64u);
    EXPECT_EQ(std::memcmp(host.writes[0].memory, bytes(0x100), 64), 0);
    EXPECT_EQ(sets.uniform_bytes_streamed(), 64u);

    // Each step starts from what the one before left. 0x13F is the last byte of the 64-byte block
    // at 0x100, and 0x140 the first one after it. Flipping the byte back has to find the first set
    // again, so the latest set is not the only one remembered.
    const struct {
        const char* what;
        void (*change)(StageSetsTest&);
        // True when a set has to be made and written. The size of 48 is such a change although the
        // declared 64 bytes stay the range: the last 16 bytes become zero. A new frame or another
        // layout needs a new set even for equal bytes.
        bool new_set;
    } steps[] = {
        {"nothing changed", [](StageSetsTest&) {}, false},
        {"a byte of the block", [](StageSetsTest& t) { t.at(0x13F) ^= 1; }, true},
        {"the same bytes as the first set", [](StageSetsTest& t) { t.at(0x13F) ^= 1; }, false},
        {"a byte past the block", [](StageSetsTest& t) { t.at(0x140) ^= 1; }, false},
        {"the block's address, same bytes",
         [](StageSetsTest& t) {
             // The bytes are compared, not where they lie: the same 64 bytes at 0x800 find the set
             // made for 0x100.
             std::memcpy(&t.at(0x800), t.bytes(0x100), 64);
             t.stage.uniform_blocks[0].address = 0x800;
         },
         false},
        {"the block's size", [](StageSetsTest& t) { t.stage.uniform_blocks[0].size = 48; }, true},
        {"the next frame", [](StageSetsTest& t) { ++t.frame; }, true},
        {"another layout",
         [](StageSetsTest& t) { t.shader.set_layout = handle<VkDescriptorSetLayout>(0x11); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Both counts are taken before the change, so the checks below tell whether this one call
        // made a set and whether it wrote one. Reuse must do neither.
        const uintptr_t made = host.sets_made;
        const size_t writes = written();
        step.change(*this);
        const VkDescriptorSet s = set();
        EXPECT_EQ(host.sets_made != made, step.new_set);
        EXPECT_EQ(written() != writes, step.new_set);
        if (step.new_set) {
            // The fake numbers its sets in the order it makes them, so the set returned has to be
            // the one just made.
            EXPECT_EQ(number(s), host.sets_made);
            // The size is read from the stage because a step shortens the block to 48 bytes.
            EXPECT_EQ(std::memcmp(host.writes.back().memory, bytes(stage.uniform_blocks[0].address),
                                  stage.uniform_blocks[0].size),
                      0);
        }
    }
    EXPECT_EQ(set(), set());
}

TEST_F(StageSetsTest, ASetIsReusedFromEarlierInTheFrameAndPerStageOnly) {
    // Two materials alternating: each written once.
    const VkDescriptorSet a = set();
    // Other bytes, and therefore another set; a new address with equal bytes would not bring one.
    stage.uniform_blocks[0].address = 0x400;
    const VkDescriptorSet b = set();
    ASSERT_NE(a, b);
    // Both sets have to be held at once. If just the last one were remembered, each of the six
    // calls here would write a set again.
    for (int round = 0; round < 3; ++round) {
        stage.uniform_blocks[0].address = 0x100;
        EXPECT_EQ(set(), a);
        stage.uniform_blocks[0].address = 0x400;
        EXPECT_EQ(set(), b);
    }
    EXPECT_EQ(host.sets_made, 2u);
    // The pixel stage keeps sets of its own.
    EXPECT_NE(set(1), b);
    // The stage state was the one that gave b, so the stage index alone kept the two sets apart.
    EXPECT_EQ(host.sets_made, 3u);
    // Sixteen other materials push the first one out.
    for (uint32_t i = 0; i < 16; ++i) {
        // Sixteen addresses from 0x1000 to 0x1F00, each with bytes of its own.
        stage.uniform_blocks[0].address = 0x1000 + 0x100 * i;
        set();
    }
    stage.uniform_blocks[0].address = 0x100;
    // The first material's bytes are back but its set is no longer remembered. Forgetting costs
    // one more set and write, while the draw still gets the right bytes.
    const uintptr_t made = host.sets_made;
    EXPECT_NE(set(), a);
    EXPECT_EQ(host.sets_made, made + 1);
}

// The range is the larger of the declared length, 16 bytes per vector, and the guest size rounded
// up to 16, at least one vector and at most the device's limit: 1 vector and 20 bytes give 32, 4
// vectors and 16 bytes give 64. What the guest does not supply is zero, so a shader reading its
// whole declared block finds defined values.
TEST_F(StageSetsTest, BlockLengthsRangesAndBytesCopied) {
    const struct {
        const char* what;
        uint32_t vectors, address, size;
        // `copied` counts the bytes taken from the guest. A block that crosses the end of the 4
        // GiB space copies nothing, not even the part that fits: 0xFFFFFFF0 + 0x20 runs past the
        // end, while 0xFFFFFFF0 + 0x10 stops right at it and copies its 16 bytes.
        uint64_t max_range, range, copied;
    } cases[] = {
        {"rounded up to 16 bytes", 1, 0x100, 20, 16384, 32, 20},
        {"never shorter than declared", 4, 0x100, 16, 16384, 64, 16},
        {"no guest block: zeros", 4, 0, 64, 16384, 64, 0},
        {"declared and given nothing: one vector", 0, 0x100, 0, 16384, 16, 0},
        {"the device's largest range", 64, 0x100, 1024, 256, 256, 256},
        {"past the end of guest memory", 4, 0xFFFFFFF0u, 0x20, 16384, 64, 0},
        {"up to the end of guest memory", 1, 0xFFFFFFF0u, 0x10, 16384, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so that its byte counter starts at zero and no set of an earlier case
        // is reused. The host is shared, hence the clearing of its writes.
        StageSets s;
        s.configure(guest.base(), c.max_range);
        shader.uniform_blocks = {{0, c.vectors}};
        stage.uniform_blocks[0] = {c.address, c.size};
        host.writes.clear();
        ASSERT_NE(s.set_for(host, bind, frame, 0, shader, stage), VK_NULL_HANDLE);
        ASSERT_EQ(host.writes.size(), 1u);
        EXPECT_EQ(host.writes[0].range, c.range);
        // The counter includes the zeros: 32 for the block of 20 guest bytes.
        EXPECT_EQ(s.uniform_bytes_streamed(), c.range);
        const uint8_t* streamed = host.writes[0].memory;
        // When nothing was copied the guest address may be 0 or the block may run past the end, so
        // guest memory is not read for the comparison.
        if (c.copied) {
            EXPECT_EQ(std::memcmp(streamed, bytes(c.address), c.copied), 0);
        }
        for (uint64_t i = c.copied; i < c.range; ++i) ASSERT_EQ(streamed[i], 0) << i;  // the rest zero
    }
}

TEST_F(StageSetsTest, NoSetWithoutBlocksOrSamplersOrWhenNoneCanBeHad) {
    // Declares neither blocks nor samplers, so set_for returns null before any set is made.
    LoadedShader plain;
    EXPECT_EQ(sets.set_for(host, bind, frame, 0, plain, stage), VK_NULL_HANDLE);
    EXPECT_EQ(host.sets_made, 0u);
    // The fixture's shader does have a block, but the host now has no set to give; the null handle
    // is passed on and nothing is written.
    host.refuse_sets = true;
    EXPECT_EQ(set(), VK_NULL_HANDLE);
    EXPECT_EQ(written(), 0u);
}

TEST_F(StageSetsTest, ASetWhoseBlockGotNoMemoryIsNotReused) {
    host.no_memory = true;
    // The set is handed out all the same, with its block left unwritten.
    const VkDescriptorSet first = set();
    EXPECT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(written(), 0u);  // nothing to point the block at
    host.no_memory = false;
    // The inputs have not changed, so a remembered first set would match and keep its block
    // unwritten for the rest of the frame. It has to be made anew now that there is memory.
    const VkDescriptorSet second = set();
    EXPECT_NE(second, first);
    EXPECT_EQ(written(), 1u);
    EXPECT_EQ(set(), second);
}

TEST_F(StageSetsTest, SamplersTakePartInTheReuse) {
    shader.samplers = {{0, 1}};  // a 2-D sampler at slot 0
    stage.textures[0].surface = surface(0x4000, 16, 16);
    stage.textures[0].valid = true;
    stage.samplers[0].words[0] = 3;
    const VkDescriptorSet first = set();
    // One write for the uniform block, then one for the sampler.
    ASSERT_EQ(written(), 2u);
    const Sets::Write image = host.writes[1];  // a copy: later writes grow the list
    EXPECT_EQ(image.type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    // Sampler slot 0 goes to binding 32, clear of the uniform block at binding 0 of the same set.
    EXPECT_EQ(image.binding, 32u);
    EXPECT_EQ(image.sampler, handle<VkSampler>(0x5003));
    EXPECT_EQ(set(), first);
    stage.samplers[0].words[0] = 4;  // another sampler
    const VkDescriptorSet second = set();
    EXPECT_NE(second, first);
    stage.textures[0].surface = surface(0x5000, 16, 16);  // another texture, another view
    // The uniform bytes and the sampler are those of the second set; the texture's view alone sets
    // this one apart.
    const VkDescriptorSet third = set();
    EXPECT_NE(third, second);
    EXPECT_NE(host.writes.back().view, image.view);
    stage.textures[0].surface = surface(0x4000, 16, 16);
    stage.samplers[0].words[0] = 3;
    // Texture and sampler are back at their first values, and the first of the three sets is found
    // again.
    EXPECT_EQ(set(), first);
}

// ---------------------------------------------------------------------------------------------
// FixedStateMemo

// A draw's inputs to the memo, to change one at a time.
struct FixedDraw {
    // A draw into colour slot 0 and depth, with inputs 0 and 1 read per vertex and input 2 per
    // instance: word 0 of a record is its semantic, and a 1 in word 4 makes it per instance.
    FixedDraw() {
        state = target_state();
        state.color_valid[0] = true;
        state.depth_valid = state.depth_test = true;
        state.attribs = {FetchAttrib{{0, 0, 0, 0, 0, 0, 0, 0}}, FetchAttrib{{1, 0, 0, 0, 0, 0, 0, 0}},
                         FetchAttrib{{2, 0, 0, 0, 1, 0, 0, 0}}};
        // The shaders are all empty objects, so a changed shader is recognised by its address.
        // Slot 2 stays null: no geometry shader.
        shaders_in[0] = &vs, shaders_in[1] = &ps;
    }
    // Chooses the targets and classifies the inputs again, so that a change to the state shows in
    // them. The result points at members of this object, which the next call refills.
    FixedStateMemo::Inputs inputs() {
        targets.choose(source, state, mask);
        classified.classify(vs_inputs, state.attribs);
        return {shaders_in, &targets, &classified, source.change_count, topology, debug_flags, scale};
    }
    // Each begins a draw as the renderer does, told of no history: every group counts as
    // written, so the fixed-function state is compared.
    bool same() {
        written.begin_draw(state, nullptr);
        return memo.same(state, inputs(), written);
    }
    // begin_draw has to come first, as the memo is also given written.draw() for the draw it
    // remembers.
    void remember(VkPipelineLayout layout, VkPipeline pipeline) {
        written.begin_draw(state, nullptr);
        memo.remember(state, inputs(), layout, pipeline, written.draw());
    }

    Targets source;
    DrawTargets targets;
    DrawInputs classified;
    DrawState state;
    LoadedShader vs, ps, gs;
    const LoadedShader* shaders_in[3] = {};
    std::vector<uint32_t> vs_inputs = {0, 1, 2};
    // Mask 0xF writes slot 0 alone, so the case with a second colour target has to widen the mask
    // as well as set the valid flag.
    uint32_t mask = 0xF, topology = 3, debug_flags = 0;
    float scale = 1.0f;
    WrittenGroups written;
    FixedStateMemo memo;
};

// A draw may differ in what it binds by other means, such as uniform blocks, textures and vertex
// buffers, and still match. Each of the other changes must break the match on its own, or the
// remembered layout and pipeline would be taken for a draw they do not fit.
TEST(FixedStateMemoTest, ADrawIsTheSameOnlyWhenEverythingItsKeyAndDynamicStateComeFromIs) {
    const VkPipelineLayout layout = handle<VkPipelineLayout>(0x31);
    const VkPipeline pipeline = handle<VkPipeline>(0x32);
    FixedDraw d;
    EXPECT_FALSE(d.same());  // nothing remembered yet
    const struct {
        const char* what;
        void (*change)(FixedDraw&);
        // Attribute word 3 may differ but word 4 may not: setting it to 1 moves input 0 from the
        // per-vertex list to the per-instance one. The render area changes through the depth
        // width, 320 against the colour target's 640.
        bool same;
    } cases[] = {
        {"nothing", [](FixedDraw&) {}, true},
        {"a uniform block", [](FixedDraw& t) { t.state.stages[0].uniform_blocks[0].address = 0x40; }, true},
        {"a texture", [](FixedDraw& t) { t.state.stages[1].textures[0].valid = true; }, true},
        {"an attribute's format", [](FixedDraw& t) { t.state.attribs[0].words[3] = 9; }, true},
        {"a vertex buffer", [](FixedDraw& t) { t.state.vertex_buffers[0].address = 0x80; }, true},
        {"the viewport", [](FixedDraw& t) { t.state.viewport[2] = 2; }, false},
        {"the scissor", [](FixedDraw& t) { t.state.scissor[3] = 7; }, false},
        {"a blend target", [](FixedDraw& t) { t.state.blend[7].alpha_op = 2; }, false},
        {"the blend constant", [](FixedDraw& t) { t.state.blend_constant[3] = 0.5f; }, false},
        {"the back stencil", [](FixedDraw& t) { t.state.back.ref = 3; }, false},
        {"the alpha reference", [](FixedDraw& t) { t.state.alpha_ref = 0.25f; }, false},
        {"the point size", [](FixedDraw& t) { t.state.point_size = 4; }, false},
        {"the polygon offset clamp", [](FixedDraw& t) { t.state.polygon_offset[4] = 1; }, false},
        {"the pixel shader", [](FixedDraw& t) { t.shaders_in[1] = &t.gs; }, false},
        {"a geometry shader", [](FixedDraw& t) { t.shaders_in[2] = &t.gs; }, false},
        {"the topology", [](FixedDraw& t) { t.topology = 4; }, false},
        {"the render targets' changes", [](FixedDraw& t) { ++t.source.change_count; }, false},
        {"the debug flags", [](FixedDraw& t) { t.debug_flags = 1; }, false},
        {"the render scale", [](FixedDraw& t) { t.scale = 2; }, false},
        {"another colour target", [](FixedDraw& t) { t.state.color_buffers[0].image = 0x7000; }, false},
        {"a second colour target", [](FixedDraw& t) { t.state.color_valid[1] = true, t.mask = 0xFF; }, false},
        {"no depth target", [](FixedDraw& t) { t.state.depth_test = false; }, false},
        {"the stencil attachment", [](FixedDraw& t) { t.state.stencil_test = true; }, false},
        {"the render area", [](FixedDraw& t) { t.state.depth_buffer.width = 320; }, false},
        {"an input fed per instance", [](FixedDraw& t) { t.state.attribs[0].words[4] = 1; }, false},
        {"the inputs' order",
         [](FixedDraw& t) {
             // The same three inputs, but the per-vertex list becomes 1, 0 instead of 0, 1.
             t.vs_inputs = {1, 0, 2};
         },
         false},
        {"one input fewer",
         [](FixedDraw& t) {
             // Drops input 2, the one input read per instance.
             t.vs_inputs = {0, 1};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new draw for each case, so that one change at a time meets the remembered draw; here
        // the changes do not add up.
        FixedDraw fresh;
        fresh.remember(layout, pipeline);
        c.change(fresh);
        EXPECT_EQ(fresh.same(), c.same);
        // A comparison that fails leaves the remembered layout and pipeline as they were.
        EXPECT_EQ(fresh.memo.layout(), layout);
        EXPECT_EQ(fresh.memo.pipeline(), pipeline);
    }
    d.remember(layout, pipeline);
    EXPECT_TRUE(d.same());
    d.memo.forget();
    EXPECT_FALSE(d.same());
}

// ---------------------------------------------------------------------------------------------
// RecordedBindings

struct BoundDraw {
    // The handles are distinct numbers that show up in the command log: 11 is the pipeline, 21 the
    // layout, 31 and 32 the sets, 41 the vertices and 51 the indices.
    VkCommandBuffer cb = handle<VkCommandBuffer>(0x900);
    uint64_t frame = 1;
    VkPipeline pipeline = handle<VkPipeline>(11);
    VkPipelineLayout layout = handle<VkPipelineLayout>(21);
    VkDescriptorSet sets[3] = {handle<VkDescriptorSet>(31), handle<VkDescriptorSet>(32), VK_NULL_HANDLE};
    // Starts at the bottom edge with a negative height, which Vulkan takes as a vertical flip.
    VkViewport viewport{0, 480, 640, -480, 0, 1};
    VkRect2D scissor{{0, 0}, {640, 480}};
    float blend[4] = {};
    // Three values for the front face, then three for the back: index 1 is the front write mask
    // and index 5 the back reference.
    uint32_t stencil[6] = {0xFF, 0xFF, 0, 0xFF, 0xFF, 0};
    bool bias = false;
    float bias_values[3] = {-1, 0, -2};
    // The first byte is the alpha function. These bytes are pushed to the fragment stage,
    // separately from the point size, which goes to the vertex stage.
    uint8_t fragment[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    float point_size = 1;
    // A null instance buffer means that the draw has no per-instance stream; vertex slot 1 is then
    // left alone.
    VkBuffer vertices = handle<VkBuffer>(41), instances = VK_NULL_HANDLE, indices = handle<VkBuffer>(51);
    VkDeviceSize vertex_offset = 0, index_offset = 256;
};

class RecordedBindingsTest : public ::testing::Test {
protected:
    // One draw's bindings, in the order the draw records them; between: other requests for
    // the command buffer since the last draw.
    Lines record(const BoundDraw& d, uint64_t between = 0) {
        // A draw continues the last one when the request count has gone up by exactly one. From
        // 100 the first draw is number 101 and the next 102; with one other request between it
        // would be 103, and whatever was recorded there may have changed the bindings.
        requests += between + 1;
        held.begin(d.cb, d.frame, requests);
        // Comes before the sets and push constants, which take their layout from this call.
        held.pipeline(d.pipeline, d.layout);
        held.sets(d.sets);
        held.dynamic_state(d.viewport, d.scissor, d.blend, d.stencil);
        if (d.bias) held.depth_bias(d.bias_values);
        held.push_constants(d.fragment, d.point_size);
        held.vertex_buffer(0, d.vertices, d.vertex_offset);
        if (d.instances) held.vertex_buffer(1, d.instances, 0);
        held.index_buffer(d.indices, d.index_offset);
        // Notes the count at which the bindings were last known; the next begin is measured
        // against it.
        held.end(requests);
        // Hands over this draw's lines alone, as the list starts empty for the next one.
        return commands.take();
    }

    Commands commands;
    // Lives across draws, as what it holds from the last one is what is tested. It records into
    // `commands`, which is declared first for that reason.
    RecordedBindings held{commands};
    uint64_t requests = 100;
};

// Every command a draw records on a buffer that holds nothing of it.
Lines everything(const BoundDraw& d) {
    // The lines follow the order in which record makes its calls. A null set, an unused bias and a
    // missing instance stream leave no line.
    const auto n = [](auto h) { return std::to_string(number(h)); };
    Lines l = {"pipeline " + n(d.pipeline)};
    for (uint32_t i = 0; i < 3; ++i)
        if (d.sets[i])
            l.push_back("set " + std::to_string(i) + " " + n(d.sets[i]) + " layout " + n(d.layout));
    // Front and back stencil are separate entries, so a change to one face does not repeat the
    // other.
    for (const char* c : {"viewport", "scissor", "blend", "stencil front", "stencil back"}) l.push_back(c);
    if (d.bias) l.push_back("bias");
    l.push_back("push fragment"), l.push_back("push vertex");
    l.push_back("vertex 0 " + n(d.vertices) + "+" + std::to_string(d.vertex_offset));
    if (d.instances) l.push_back("vertex 1 " + n(d.instances) + "+0");
    l.push_back("index " + n(d.indices) + "+" + std::to_string(d.index_offset));
    return l;
}

TEST_F(RecordedBindingsTest, RecordsOnlyWhatTheBufferDoesNotHoldFromTheLastDraw) {
    // A step that does not continue records everything the draw binds, as it stands then.
    const struct {
        // The changes add up in one BoundDraw, so later lists show earlier steps: the layout step
        // rebinds set 1 as 33 and adds set 2 as 34. Sets and push constants are recorded against a
        // layout and come again with a new one; a new pipeline with the same layout disturbs
        // neither.
        const char* what;
        void (*change)(BoundDraw&);
        uint64_t between;
        bool continued;
        // Left empty where `continued` is false, as the loop then expects everything(d).
        Lines recorded;
    } steps[] = {
        {"first draw", [](BoundDraw&) {}, 0, false, {}},
        {"the same draw", [](BoundDraw&) {}, 0, true, {}},
        {"something recorded between", [](BoundDraw&) {}, 1, false, {}},
        {"the viewport", [](BoundDraw& d) { d.viewport.width = 320; }, 0, true, {"viewport"}},
        {"the scissor", [](BoundDraw& d) { d.scissor.extent.width = 10; }, 0, true, {"scissor"}},
        {"the blend constant", [](BoundDraw& d) { d.blend[2] = 1; }, 0, true, {"blend"}},
        {"the back reference", [](BoundDraw& d) { d.stencil[5] = 1; }, 0, true, {"stencil back"}},
        {"the front write mask", [](BoundDraw& d) { d.stencil[1] = 0; }, 0, true, {"stencil front"}},
        {"the pixel stage's set",
         [](BoundDraw& d) { d.sets[1] = handle<VkDescriptorSet>(33); },
         0,
         true,
         {"set 1 33 layout 21"}},
        {"a geometry set",
         [](BoundDraw& d) { d.sets[2] = handle<VkDescriptorSet>(34); },
         0,
         true,
         {"set 2 34 layout 21"}},
        {"the alpha function", [](BoundDraw& d) { d.fragment[0] = 3; }, 0, true, {"push fragment"}},
        {"the point size", [](BoundDraw& d) { d.point_size = 2; }, 0, true, {"push vertex"}},
        {"the vertex offset", [](BoundDraw& d) { d.vertex_offset = 64; }, 0, true, {"vertex 0 41+64"}},
        {"an instance stream",
         [](BoundDraw& d) { d.instances = handle<VkBuffer>(42); },
         0,
         true,
         {"vertex 1 42+0"}},
        {"the index buffer",
         [](BoundDraw& d) { d.indices = handle<VkBuffer>(52); },
         0,
         true,
         {"index 52+256"}},
        {"another pipeline",
         [](BoundDraw& d) { d.pipeline = handle<VkPipeline>(12); },
         0,
         true,
         {"pipeline 12"}},
        {"another layout: sets and push constants again",
         [](BoundDraw& d) { d.layout = handle<VkPipelineLayout>(22); },
         0,
         true,
         {"set 0 31 layout 22", "set 1 33 layout 22", "set 2 34 layout 22", "push fragment", "push vertex"}},
        {"the next frame", [](BoundDraw& d) { ++d.frame; }, 0, false, {}},
        {"another command buffer", [](BoundDraw& d) { d.cb = handle<VkCommandBuffer>(0x901); }, 0, false, {}},
    };
    BoundDraw d;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(d);
        const Lines recorded = record(d, step.between);
        EXPECT_EQ(held.continued(), step.continued);
        EXPECT_EQ(recorded, step.continued ? step.recorded : everything(d));
        // Has to hold whether the pipeline command was recorded or left out.
        EXPECT_EQ(held.bound_pipeline(), d.pipeline);
    }
}

TEST_F(RecordedBindingsTest, AStageWithoutASetLeavesTheLastOneBound) {
    BoundDraw d;
    d.sets[1] = VK_NULL_HANDLE;
    EXPECT_EQ(record(d), everything(d));
    // Going from a set to none is not a change to record, and the tracker goes on counting the old
    // set as bound.
    d.sets[0] = VK_NULL_HANDLE;
    EXPECT_EQ(record(d), Lines{});
    d.sets[0] = handle<VkDescriptorSet>(31);
    EXPECT_EQ(record(d), Lines{});  // still bound from the first draw
}

TEST_F(RecordedBindingsTest, DepthBiasIsSetAgainAfterEveryPipelineChange) {
    BoundDraw d;
    d.bias = true;
    Lines first = record(d);
    EXPECT_NE(std::find(first.begin(), first.end(), "bias"), first.end());
    EXPECT_EQ(record(d), Lines{});
    // While the pipeline stays the same, the bias follows the rule for other state: it is recorded
    // when a value differs.
    d.bias_values[0] = -3;
    EXPECT_EQ(record(d), Lines{"bias"});
    // Depth bias is dynamic only in the pipelines that enable it: after another pipeline
    // the value is unknown.
    d.pipeline = handle<VkPipeline>(12);
    EXPECT_EQ(record(d), (Lines{"pipeline 12", "bias"}));
    // The bias values are the ones just set, and this pipeline had them before; the command still
    // has to come again.
    d.pipeline = handle<VkPipeline>(11);
    EXPECT_EQ(record(d), (Lines{"pipeline 11", "bias"}));
}

TEST_F(RecordedBindingsTest, ValuesAreComparedByTheirBits) {
    BoundDraw d;
    // A NaN is unequal to itself as a float, so comparing values would record the viewport in
    // every draw.
    d.viewport.minDepth = std::numeric_limits<float>::quiet_NaN();
    record(d);
    EXPECT_EQ(record(d), Lines{});  // the same NaN bits hold
    // Negation flips the sign bit alone: still a NaN, but with other bits.
    d.viewport.minDepth = -std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(record(d), Lines{"viewport"});
    d.point_size = -0.0f;
    // This was +0, which a float comparison takes as equal to -0; the sign bit makes the
    // difference.
    d.blend[0] = -0.0f;
    EXPECT_EQ(record(d), (Lines{"blend", "push vertex"}));  // -0 is not +0 here
}

// ---------------------------------------------------------------------------------------------
// TextureBinding

class TextureBindingTest : public ::testing::Test {
protected:
    TextureBindingTest() {
        stage.textures[0].surface = surface(0x4000, 16, 16);
        stage.textures[0].valid = true;
        stage.samplers[0].words[0] = 1;
    }
    // Describes slot 0 for a sampler of the given type, 1 being 2-D. Used where a description has
    // to succeed.
    VkDescriptorImageInfo describe(uint32_t type = 1) {
        VkDescriptorImageInfo out{};
        EXPECT_TRUE(bind.describe(stage, 0, type, out));
        return out;
    }

    Textures host;
    TextureBinding bind{host};
    StageState stage;
};

TEST_F(TextureBindingTest, AnEntryWithoutATextureReadsThePlaceholder) {
    // The plus turns each lambda into a plain function pointer. The three then share one type,
    // which the braced list needs.
    for (auto change : {+[](StageState& s) { s.textures[0].valid = false; },
                        +[](StageState& s) { s.textures[0].surface.image = 0; },
                        +[](StageState& s) { s.textures[0].surface.width = 0; }}) {
        // Each change is tried alone and then undone: an entry marked invalid, one with address 0
        // and one with width 0 all count as having no texture.
        StageState saved = stage;
        change(stage);
        EXPECT_EQ(Textures::image_of(describe().imageView), &host.placeholder_image);
        stage = saved;
    }
    VkDescriptorImageInfo out{};
    EXPECT_TRUE(bind.describe(stage, 18, 1, out));  // past the slots: no texture
    EXPECT_EQ(Textures::image_of(out.imageView), &host.placeholder_image);
    // Covers all four descriptions above: the placeholder does not count as a texture made or
    // found.
    EXPECT_EQ(host.textures_made_or_found, 0);
}

TEST_F(TextureBindingTest, ARepeatedEntryIsDescribedFromTheMemoWithinItsFrame) {
    const VkDescriptorImageInfo first = describe();
    // The first description finds the texture and checks that it is current. The repeated one
    // below has to leave both counts at 1.
    EXPECT_EQ(host.textures_made_or_found, 1);
    EXPECT_EQ(host.freshness_checks, 1);
    EXPECT_EQ(first.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const VkDescriptorImageInfo again = describe();
    EXPECT_EQ(again.imageView, first.imageView);
    EXPECT_EQ(again.sampler, first.sampler);
    EXPECT_EQ(host.textures_made_or_found, 1);
    EXPECT_EQ(host.freshness_checks, 1);
    // A new frame checks the texture again (found without the cache's map).
    ++host.frame_number;
    EXPECT_EQ(describe().imageView, first.imageView);
    EXPECT_EQ(host.freshness_checks, 2);
    EXPECT_EQ(host.textures_made_or_found, 1);
    // A render target appearing at the texture's address makes the memo stale: the entry
    // reads the target from then on.
    GpuImage target;
    target.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    host.targets[0x4000] = &target;
    // Raised along with the change to the map: this count tells the binding that render targets
    // came or went, while the frame number stays the same.
    ++host.changes;
    EXPECT_EQ(Textures::image_of(describe().imageView), &target);
    host.targets.clear();
    ++host.changes;
    // With the target gone the entry returns to its texture, through the very view it had before.
    EXPECT_EQ(describe().imageView, first.imageView);
    EXPECT_EQ(host.freshness_checks, 2);  // same frame: no second check
    // Another sampler word: another sampler, same image.
    stage.samplers[0].words[0] = 2;
    // A memo matched by the texture alone would hand back the old sampler here.
    const VkDescriptorImageInfo other = describe();
    EXPECT_EQ(other.imageView, first.imageView);
    EXPECT_NE(other.sampler, first.sampler);
}

TEST_F(TextureBindingTest, ARenderTargetIsSampledDirectlyOrThroughASnapshotWhenTheDrawRendersIntoIt) {
    GpuImage target;
    target.format = VK_FORMAT_R8G8B8A8_UNORM;
    target.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    // The same address as the texture in slot 0, so the target is read in its place and no texture
    // is made.
    host.targets[0x4000] = &target;
    EXPECT_EQ(Textures::image_of(describe().imageView), &target);
    EXPECT_EQ(host.textures_made_or_found, 0);
    // Neither the frame nor the changes count moves here, yet the answer has to differ: whether
    // the draw renders into the target is asked even for an entry described before. Sampling an
    // image while rendering into it would be a feedback loop, so a copy is sampled instead.
    host.drawn_into.insert(&target);
    const GpuImage* sampled = Textures::image_of(describe().imageView);
    ASSERT_NE(target.snapshot, nullptr);
    EXPECT_EQ(sampled, target.snapshot.get());
    EXPECT_EQ(host.snapshots, 1);
    // A cube or 1-D entry never reads a render target: it gets a texture of its own.
    host.drawn_into.clear();
    // The target is still in the map at the texture's address; the type alone, 4 instead of 1,
    // rules it out.
    EXPECT_NE(Textures::image_of(describe(4).imageView), &target);
    EXPECT_EQ(host.textures_made_or_found, 1);
}

TEST(TextureComponentMappingTest, SelectorsGoThroughTheFormatSwizzle) {
    // All four components are VK_COMPONENT_SWIZZLE_IDENTITY, while the expected rows name
    // channels: an identity has to come out resolved, red as R and so on.
    const VkComponentMapping identity{};
    const VkComponentMapping bgra{VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_R,
                                  VK_COMPONENT_SWIZZLE_A};
    const struct {
        // One byte per output channel, red in the highest. 0 to 3 pick r, g, b or a of the
        // format's mapping, 4 gives zero, 5 gives one, and 6 to 9 fall back to the channel itself.
        // 0x02020202 picks b four times; in the bgra mapping b is R, so every output is R.
        uint32_t comp_sel;
        VkComponentMapping format, expected;
    } cases[] = {
        {0x00010203,
         identity,
         {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A}},
        {0x03020100,
         identity,
         {VK_COMPONENT_SWIZZLE_A, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_R}},
        {0x04050405,
         identity,
         {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ZERO,
          VK_COMPONENT_SWIZZLE_ONE}},
        {0x06070809,
         identity,
         {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A}},
        {0x00010203, bgra, bgra},
        {0x02020202,
         bgra,
         {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R}},
    };
    for (const auto& c : cases) {
        const VkComponentMapping m = texture_component_mapping(c.comp_sel, c.format);
        EXPECT_EQ(m.r, c.expected.r) << std::hex << c.comp_sel;
        EXPECT_EQ(m.g, c.expected.g) << std::hex << c.comp_sel;
        EXPECT_EQ(m.b, c.expected.b) << std::hex << c.comp_sel;
        EXPECT_EQ(m.a, c.expected.a) << std::hex << c.comp_sel;
    }
}

// ---------------------------------------------------------------------------------------------
// DrawInputs

TEST(DrawInputsTest, TheLastRecordOfASemanticDecidesAndInputsWithoutOneArePerVertex) {
    // Word 0 is the semantic, and word 4 decides the rate: 1 is per instance, 0 and 2 are per
    // vertex. The records need a variable of their own because the classified lists point into
    // them.
    const std::vector<FetchAttrib> attribs = {
        FetchAttrib{{0, 0, 0, 0, 1, 0, 0, 0}},  // semantic 0 per instance ...
        FetchAttrib{{0, 0, 4, 0, 0, 0, 0, 0}},  // ... then per vertex: this one counts
        FetchAttrib{{2, 0, 0, 0, 1, 0, 0, 0}},  // semantic 2 per instance
        FetchAttrib{{3, 0, 0, 0, 2, 0, 0, 0}},  // index type 2: per vertex
    };
    DrawInputs in;
    // Each list keeps the order of the inputs given here, not that of the records: 3, 5, 0 per
    // vertex and 2 per instance.
    in.classify({3, 2, 5, 0}, attribs);
    EXPECT_EQ(in.vertex_inputs(), (std::vector<uint32_t>{3, 5, 0}));
    EXPECT_EQ(in.instance_inputs(), (std::vector<uint32_t>{2}));
    // Runs parallel to vertex_inputs. Input 5 has no record and holds its place with a null
    // pointer, so one index fits both lists; input 0 points at the second of its two records.
    EXPECT_EQ(in.vertex_attribs(), (std::vector<const FetchAttrib*>{&attribs[3], nullptr, &attribs[1]}));
    EXPECT_EQ(in.instance_attribs(), (std::vector<const FetchAttrib*>{&attribs[2]}));
    // The lists are filled anew by each draw.
    in.classify({}, attribs);
    // The records are the same as before, but inputs and not records fill the lists, so without
    // inputs they are empty.
    EXPECT_TRUE(in.vertex_inputs().empty());
    EXPECT_TRUE(in.instance_inputs().empty());
    EXPECT_TRUE(in.vertex_attribs().empty());
}

}  // namespace
