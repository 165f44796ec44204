// The renderer's report texts: the sample summaries, the statistics lines and the block a
// draw appends to the draw dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "gfx/renderer/report/draw_dump.h"
#include "gfx/renderer/report/renderer_statistics.h"

using namespace tnrx::gfx;

// The ten values show where each figure is taken from the sorted list. The median 6 is the upper
// of the two middle values 5 and 6, which is element 10 / 2 = 5, and the p90 of 10 fits element 10
// * 9 / 10 = 9, here also the maximum.
TEST(SampleStats, NewestSixHundredSortedGiveAverageMedianP90AndMax) {
    std::vector<float> ten = {7, 3, 10, 1, 5, 9, 2, 8, 4, 6};
    EXPECT_EQ(format_sample_stats(ten), "avg 5.50, median 6.00, p90 10.00, max 10.00");
    EXPECT_EQ(format_sample_stats({}), "n/a");
    std::vector<float> many(100, 1000.0f);  // the oldest 100 of 700 fall out
    // These 600 are 300 zeros and 300 ones, so the mean is 0.50 and sorted element 300 is the
    // first 1, giving a median of 1.00. A single 1000 left in the window would show as the
    // maximum.
    for (int i = 0; i < 600; ++i) many.push_back(static_cast<float>(i % 2));
    EXPECT_EQ(format_sample_stats(many), "avg 0.50, median 1.00, p90 1.00, max 1.00");
}

// A frame's sample a frame for a long run: the kept samples stay bounded and the report
// is that of every sample kept.
TEST(SampleStats, FrameSamplesOfALongRunStayBoundedAndReportTheNewest) {
    // `kept` is trimmed by add_frame_sample as it grows, while `all` keeps everything and serves
    // as the reference for the report.
    std::vector<float> kept, all;
    for (int i = 0; i < 100000; ++i) {
        const float v = static_cast<float>(i % 7);
        add_frame_sample(kept, v);
        all.push_back(v);
        // The list may run to twice the reported window, so trimming need not happen at every
        // sample. The surplus does no harm, because the report looks at the newest samples.
        ASSERT_LE(kept.size(), 2 * kReportedSamples);
        // 997 leaves 3 when divided by 7, so successive checks land on different points of the
        // repeating 0..6 pattern as well as on different fill levels of `kept`.
        if (i % 997 == 0) {
            ASSERT_EQ(format_sample_stats(kept), format_sample_stats(all)) << i;
        }
    }
    // The lower bound matters as much as the upper one: a trim that left less than a full window
    // would change the reported figures.
    EXPECT_GE(kept.size(), kReportedSamples);
    EXPECT_EQ(format_sample_stats(kept), format_sample_stats(all));
}

TEST(RendererStatistics, ReportsTheCountersInTheirLines) {
    RendererCounters c;
    // With all counters at their defaults the fixed lines still appear, with "n/a" for the empty
    // sample lists, while the write-watch, texture pack and skip lines are left out.
    EXPECT_EQ(format_renderer_statistics(c),
              "renderer: 0 draws, 0 skipped, 0 pipelines, 0 shaders, 0 render targets, 0 textures, 0 "
              "uploads, 0 render "
              "targets recreated\n"
              "  GPU ms/frame (last 600): n/a\n"
              "  streamed MB/frame (last 600): n/a\n"
              "  texture content hashes: 0, vertex conversions: 0, index conversions: 0 (cache 0 MB)\n"
              "  streamed in total: vertices 0 MB, uniform blocks 0 MB");
    c.draws = 1200;
    c.skipped = 5;
    // The per-reason counts are set by hand to add up to the 5 in `skipped`. The larger one is set
    // first, yet the report puts "no render target" ahead of it, since order follows the text and
    // not the count.
    c.skips[size_t(SkipReason::kShaderMissing)] = 3;
    c.skips[size_t(SkipReason::kNoRenderTarget)] = 2;
    c.pipelines = 4;
    c.shaders = 8;
    c.render_targets = 3;
    c.textures = 21;
    c.uploads = 40;
    c.targets_recreated = 1;
    c.gpu_ms = {1.0f, 2.0f};
    c.streamed_mb = {0.5f};
    c.write_watch = true;
    c.write_watch_passes = 900;
    c.written_pages = 12;
    c.texture_hashes = 50;
    c.vertex_conversions = 60;
    c.index_conversions = 7;
    // Byte totals are printed as whole megabytes, rounded down: 3 MB and 5 bytes reads as 3, and
    // one byte short of 1 MB, as in uniform_bytes below, reads as 0.
    c.vertex_cache_bytes = (3u << 20) + 5;
    c.vertex_bytes = 10u << 20;
    c.uniform_bytes = (1u << 20) - 1;
    // One nonzero texture pack counter is enough to bring out the whole line, with the other two
    // shown as 0.
    c.dumped = 2;
    EXPECT_EQ(format_renderer_statistics(c),
              "renderer: 1200 draws, 5 skipped, 4 pipelines, 8 shaders, 3 render targets, 21 textures, 40 "
              "uploads, 1 "
              "render targets recreated\n"
              "  GPU ms/frame (last 600): avg 1.50, median 2.00, p90 2.00, max 2.00\n"
              "  streamed MB/frame (last 600): avg 0.50, median 0.50, p90 0.50, max 0.50\n"
              "  write watch: 900 scans, 12 written pages\n"
              "  texture content hashes: 50, vertex conversions: 60, index conversions: 7 (cache 3 MB)\n"
              "  streamed in total: vertices 10 MB, uniform blocks 0 MB\n"
              "  texture packs: 0 files, 0 replaced, 2 dumped\n"
              "  skipped 2: no render target\n"
              "  skipped 3: shader missing");
    // Guest memory without a scan yet: no write-watch line.
    c.write_watch_passes = 0;
    EXPECT_EQ(format_renderer_statistics(c).find("write watch"), std::string::npos);
}

// Every reason's text as the statistics print it, and the reasons listed in ascending order
// of their texts (capitals first), each with its own count.
TEST(RendererStatistics, SkipReasonsAreListedByTheirTextsInOrder) {
    // The rows are in neither alphabetical nor enum order, so the sorted report cannot come from
    // the order of this table.
    const struct {
        SkipReason reason;
        const char* text;
    } texts[] = {
        {SkipReason::kShaderMissing, "shader missing"},
        {SkipReason::kNonGeometryDraw, "TNRX_RENDER_DEBUG: non-GS draw"},
        {SkipReason::kIndicesOutsideGuest, "indices outside guest memory"},
        {SkipReason::kVertexRangeTooLarge, "vertex range too large"},
        {SkipReason::kVertexStreamNotPlaced, "vertex stream not placed"},
        {SkipReason::kRectangleExpansionNotPlaced, "rectangle expansion not placed"},
        {SkipReason::kInstanceCountTooLarge, "instance count too large"},
        {SkipReason::kInstanceStreamNotPlaced, "instance stream not placed"},
        {SkipReason::kIndexBufferNotPlaced, "index buffer not placed"},
        {SkipReason::kNoRenderTarget, "no render target"},
        {SkipReason::kTooManyAttributes, "too many attributes"},
        {SkipReason::kPipelineCreationFailed, "pipeline creation failed"},
        {SkipReason::kRenderingNotBegun, "rendering not begun"},
    };
    // A reason added to the enum without a row here stops the test at this point, before the
    // listing is compared.
    ASSERT_EQ(std::size(texts), kSkipReasonCount);
    RendererCounters c;
    for (const auto& t : texts) {
        EXPECT_EQ(skip_reason_text(t.reason), t.text);
        // The count encodes the enum value, for example 109 for kNoRenderTarget, so a count
        // printed beside the wrong text is visible in the expected lines.
        c.skips[size_t(t.reason)] = 100 + size_t(t.reason);
    }
    const std::string report = format_renderer_statistics(c);
    // Taking everything from the first skip line to the end also checks that nothing follows the
    // list.
    const std::string lines = report.substr(report.find("\n  skipped "));
    // The order is by character code: "T" comes before the lower-case letters, and "index" before
    // "indices" because "e" precedes "i".
    EXPECT_EQ(lines,
              "\n  skipped 101: TNRX_RENDER_DEBUG: non-GS draw"
              "\n  skipped 108: index buffer not placed"
              "\n  skipped 102: indices outside guest memory"
              "\n  skipped 106: instance count too large"
              "\n  skipped 107: instance stream not placed"
              "\n  skipped 109: no render target"
              "\n  skipped 111: pipeline creation failed"
              "\n  skipped 105: rectangle expansion not placed"
              "\n  skipped 112: rendering not begun"
              "\n  skipped 100: shader missing"
              "\n  skipped 110: too many attributes"
              "\n  skipped 103: vertex range too large"
              "\n  skipped 104: vertex stream not placed");
}

namespace {

// One draw of two vertices with two attribute inputs, one without a record, a bound
// colour target, the stencil and polygon offset set, and one stage of each kind.
struct DrawFixture {
    // `in` below holds pointers into the other members, so a fixture has to stay where it was
    // constructed; a copy would still point into the first one.
    DrawState state;
    DrawParams params;
    // The first four numbers come out as sem 4, buf 2, off 12 and fmt 02F, the last two as the
    // mask and endian 2.
    FetchAttrib attr{{4, 2, 12, 0x2F, 0, 0, 0x00010203, 2}};
    // Runs parallel to `attribs`: input 4 pairs with `attr`, and input 7 with the null entry that
    // prints as "no stream".
    std::vector<uint32_t> inputs = {4, 7};
    std::vector<const FetchAttrib*> attribs = {&attr, nullptr};
    std::vector<float> values;
    // Each sampler pair is a texture slot and its type; in `ps_blocks` the pair is a block number
    // and how many vec4 the shader reads from it.
    std::vector<std::pair<uint32_t, uint32_t>> vs_samplers = {{0, 1}};
    std::vector<std::pair<uint32_t, uint32_t>> ps_samplers = {{1, 1}};
    std::vector<std::pair<uint32_t, uint32_t>> ps_blocks = {{0, 2}, {3, 16}};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x3000, 0);
    DrawDumpInputs in;

    // `vertices` must be at least 1, because the last vertex, in.hi, is computed as vertices - 1
    // and would wrap at 0.
    DrawFixture(uint32_t vertices) {
        params.mode = 4;
        params.count = vertices;
        params.instances = 1;
        params.indexed = 1;
        // Slot 2 is the buffer that `attr` names. Its address lies far beyond the 0x3000 bytes of
        // `memory`; the vertex numbers in the dump come from `values` instead.
        state.vertex_buffers[2] = {0x10000000, 4096, 16};
        state.color_valid[0] = true;
        state.color_buffers[0].image = 0x20000000;
        state.color_buffers[0].width = 1280;
        state.color_buffers[0].height = 720;
        state.color_buffers[0].format = 0x1A;
        state.stencil_test = true;
        // Just the front face is changed, so the dump's "func 3/7" shows this value beside the
        // back face's default.
        state.front.func = 3;
        state.front.ref = 2;
        state.depth_valid = true;
        state.depth_test = true;
        state.viewport[2] = 1280;
        state.viewport[3] = 720;
        state.offset_front = true;
        state.polygon_offset[0] = 1.5f;
        TextureSlot& t = state.stages[1].textures[1];
        t.valid = true;
        t.surface.image = 0x30000000;
        t.surface.width = 64;
        t.surface.height = 32;
        t.surface.format = 0x31;
        t.surface.tile_mode = 4;
        state.stages[1].samplers[1].words[0] = 0xABCD;
        state.stages[1].samplers[1].words[1] = 0xD00;
        // Two bytes cannot hold even one float, so this block prints its header with no numbers
        // after it, though the shader reads 2 vec4.
        state.stages[1].uniform_blocks[0] = {0x1000, 2};
        state.stages[1].uniform_blocks[3] = {0x2000, 256};
        // Twenty floats are stored but the dump stops after sixteen, at 7.5, so 8 to 9.5 must not
        // appear.
        for (uint32_t k = 0; k < 20; ++k) {
            const float f = static_cast<float>(k) * 0.5f;
            std::memcpy(&memory[0x2000 + 4 * k], &f, 4);
        }
        // Each vertex takes eight floats, four per input, including the input without a record.
        // Vertex 1 of input 4 therefore starts at float 8 with the value 10, which gives "(10 11
        // 12 13)".
        for (uint32_t v = 0; v < vertices; ++v)
            for (uint32_t i = 0; i < 2; ++i)
                for (uint32_t l = 0; l < 4; ++l) values.push_back(static_cast<float>(v * 10 + i * 4 + l));
        in.number = 7;
        in.state = &state;
        in.params = &params;
        in.vs_key = 0x0123456789ABCDEFull;
        in.ps_key = 0xFEDCBA9876543210ull;
        in.lo = 0;
        in.hi = vertices - 1;
        in.vertex_inputs = &inputs;
        in.vertex_attribs = &attribs;
        // The pointer is taken after the loop has filled `values`, since growing the vector can
        // move its storage.
        in.vertex_values = reinterpret_cast<const uint8_t*>(values.data());
        in.vertex_values_size = values.size() * 4;
        in.ps_output_mask = 0xF;
        // The null block list of the vertex stage yields no ubo lines. Its texture slot 0 was
        // never set, so it prints as unbound.
        in.stages = {{"vert", &state.stages[0], &vs_samplers, nullptr},
                     {"frag", &state.stages[1], &ps_samplers, &ps_blocks}};
        // Matches the address of the pixel stage's texture 1, which is what adds "(render target)"
        // to that line.
        in.is_render_target = [](uint32_t a) { return a == 0x30000000; };
        in.guest_memory = memory.data();
    }
};

}  // namespace

TEST(DrawDumpText, OneDrawsBlockListsItsStateLineByLine) {
    DrawFixture f(2);
    DrawDump dump;
    append_draw_block(dump, f.in);
    EXPECT_EQ(dump.take_draw_dump(),
              "draw 7: mode 4 count 2 inst 1 vs 0123456789abcdef ps fedcba9876543210 gs 0000000000000000 "
              "verts 0..1 indexed\n"
              "  attr sem 4: buf 2 (10000000 size 4096 stride 16) off 12 fmt 02F type 0 mask 00010203 endian "
              "2: (0 1 2 3) "
              "(10 11 12 13)\n"
              "  attr sem 7: no stream\n"
              "  colour 0: image 20000000 1280x720 fmt 01A written F\n"
              "  stencil 1 back 0 func 3/7 ops 000 ref 2 mask FF/FF\n"
              "  depth bound test 1 write 0 func 1; blend mask 0; cull 0/0 ff 0; viewport 0,0 1280x720 0..1; "
              "alpha 0 7 0\n"
              "  polygon offset front 1 back 0: 1.5 x 0 / 0 x 0 clamp 0\n"
              "  vert tex 0 (type 1): unbound image 00000000 0x0 fmt 000 tile 0 compsel 00010203 sampler "
              "00000000 00000000\n"
              "  frag tex 1 (type 1): bound image 30000000 64x32 fmt 031 tile 4 compsel 00010203 sampler "
              "0000ABCD 00000D00 "
              "(render target)\n"
              "  frag ubo 0: 00001000 size 2 (shader reads 2 vec4):\n"
              "  frag ubo 3: 00002000 size 256 (shader reads 16 vec4): 0 0.5 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6 "
              "6.5 7 7.5\n");
    // Taking the dump also empties it, so a block is not handed out twice.
    EXPECT_EQ(dump.take_draw_dump(), "");
}

TEST(DrawDumpText, TenVerticesShowFourValueGroupsAndLongLinesAreCut) {
    DrawFixture f(10);
    DrawDump dump;
    append_draw_block(dump, f.in);
    const std::string text = dump.take_draw_dump();
    const size_t line = text.find("  attr sem 4:");
    const std::string attr = text.substr(line, text.find('\n', line) - line);
    EXPECT_EQ(std::count(attr.begin(), attr.end(), '('), 5);  // the buffer group and four vertices
    // Vertex 3 is the last one shown; its values start at 3 * 10. Vertex 4 would start at 40.
    EXPECT_NE(attr.find("(30 31 32 33)"), std::string::npos);
    EXPECT_EQ(attr.find("(40 41"), std::string::npos);

    const std::string long_text(600, 'x');
    dump.append_draw_dump("%s", long_text.c_str());
    // One formatted append keeps at most 511 characters and drops the rest, including any line end
    // that would have been there.
    EXPECT_EQ(dump.take_draw_dump(), std::string(511, 'x'));
    dump.set_draw_dump(true);
    EXPECT_TRUE(dump.draw_dump_on());
}
