// Access units for the decoder: Annex B conversion, the delimiter, the SPS rewrite that
// declares no reordering, and SPS parses that must stop on absurd or truncated input.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "os/h264/h264_access_unit.h"
#include "os/h264/h264_bits.h"
#include "tests/fixtures/thread_cpu_clock.h"

namespace {

using tnrx::os::BitReader;
using tnrx::os::BitWriter;
using Bytes = std::vector<uint8_t>;

const Bytes kDelimiter = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes build(const Bytes& bitstream, bool rewrite) {
    Bytes au;
    tnrx::os::build_access_unit(au, bitstream, rewrite);
    return au;
}

// Stop bit and alignment of a written RBSP.
Bytes finish(BitWriter& w) {
    w.bit(1);
    while (w.count() % 8) w.bit(0);
    return w.bytes();
}

// The fields of a small SPS up to frame_cropping_flag: profile, level 30, id 0, frame num
// bits 4, POC type 2, max_num_ref_frames, a 320 x 240 picture, frame MBs only.
void sps_head(BitWriter& w, uint32_t profile, uint32_t ref_frames, uint32_t poc_type = 2) {
    w.bits(profile, 8);
    w.bits(0, 8);
    w.bits(30, 8);
    w.put_ue(0);
    if (profile == 100) {
        w.put_ue(1);  // chroma_format_idc
        w.put_ue(0);
        w.put_ue(0);
        w.bit(0);
        w.bit(0);  // no scaling matrix
    }
    w.put_ue(0);
    w.put_ue(poc_type);
    if (poc_type == 0) w.put_ue(0);  // log2_max_pic_order_cnt_lsb_minus4
    w.put_ue(ref_frames);
    w.bit(0);
    w.put_ue(19);
    w.put_ue(14);
    w.bit(1);
    w.bit(1);
    w.bit(0);  // frame_cropping_flag
}

void restriction(BitWriter& w, uint32_t reorder, uint32_t dec_buffering) {
    w.bit(1);
    w.bit(1);
    w.put_ue(2);
    w.put_ue(1);
    w.put_ue(16);
    w.put_ue(16);
    w.put_ue(reorder);
    w.put_ue(dec_buffering);
}

Bytes nal(uint8_t header, const Bytes& rbsp) {
    return cat(cat({0x00, 0x00, 0x00, 0x01, header}, tnrx::os::escape_rbsp(rbsp)), {});
}

TEST(H264AccessUnit, AnnexBConversionAndDelimiter) {
    struct Row {
        const char* what;
        Bytes in;
        Bytes out;  // before the delimiter
    };
    const Row rows[] = {
        {"length prefixed",
         {0, 0, 0, 5, 0x65, 0x88, 0x84, 0x00, 0x21},
         {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x21}},
        {"two length prefixed units",
         {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0, 2, 0x41, 0x9A},
         {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x41, 0x9A}},
        {"three-byte start code copied",
         {0, 0, 1, 0x65, 0x00, 0x00, 0x03},
         {0, 0, 1, 0x65, 0x00, 0x00, 0x03}},
        {"four-byte start code copied", {0, 0, 0, 1, 0x41, 0x9A, 0x00}, {0, 0, 0, 1, 0x41, 0x9A, 0x00}},
        {"a prefix past the end stops the conversion",
         {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0, 9, 0x41},
         {0, 0, 0, 1, 0x09, 0x10}},
        {"a first prefix past the end gives nothing", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, {}},
        {"trailing bytes shorter than a prefix", {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0}, {0, 0, 0, 1, 0x09, 0x10}},
        {"fewer than four bytes", {0, 0, 1}, {}},
        {"empty", {}, {}},
    };
    for (const Row& row : rows) EXPECT_EQ(build(row.in, true), cat(row.out, kDelimiter)) << row.what;
}

TEST(H264AccessUnit, SpsWithoutVuiGetsAVuiWithTheRestriction) {
    BitWriter old_sps;
    sps_head(old_sps, 66, 0);
    old_sps.bit(0);  // no VUI
    const Bytes old_rbsp = finish(old_sps);

    BitWriter expect;
    sps_head(expect, 66, 0);
    expect.bit(1);
    expect.bits(0, 8);
    restriction(expect, 0, 1);
    const Bytes new_rbsp = finish(expect);

    const Bytes slice = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    const Bytes in = cat(nal(0x67, old_rbsp), slice);
    EXPECT_EQ(build(in, true), cat(cat(nal(0x67, new_rbsp), slice), kDelimiter));
    EXPECT_EQ(build(in, false), cat(in, kDelimiter)) << "one output per frame not asked for";
}

TEST(H264AccessUnit, ExistingRestrictionIsReplacedAndVuiKept) {
    auto vui_head = [](BitWriter& w) {
        w.bit(1);  // vui_parameters_present_flag
        w.bit(1);  // aspect ratio: Extended_SAR
        w.bits(255, 8);
        w.bits(0x00010001, 32);
        w.bit(0);  // overscan
        w.bit(1);  // video signal with colour description
        w.bits(5, 3);
        w.bit(0);
        w.bit(1);
        w.bits(0x010101, 24);
        w.bit(0);  // chroma location
        w.bit(1);  // timing
        w.bits(1, 32);
        w.bits(50, 32);
        w.bit(0);
        w.bit(1);  // NAL HRD with two CPBs
        w.put_ue(1);
        w.bits(0, 4);
        w.bits(0, 4);
        for (int i = 0; i < 2; ++i) {
            w.put_ue(1000);
            w.put_ue(2000);
            w.bit(1);
        }
        w.bits(0xFFFFF, 20);
        w.bit(0);  // VCL HRD
        w.bit(0);  // low_delay_hrd_flag
        w.bit(1);  // pic_struct_present_flag
    };
    BitWriter old_sps;
    sps_head(old_sps, 100, 3);
    vui_head(old_sps);
    restriction(old_sps, 2, 4);
    BitWriter expect;
    sps_head(expect, 100, 3);
    vui_head(expect);
    restriction(expect, 0, 3);
    Bytes au;
    EXPECT_EQ(tnrx::os::build_access_unit(au, nal(0x67, finish(old_sps)), true), 2)
        << "the old reorder depth";
    EXPECT_EQ(au, cat(nal(0x67, finish(expect)), kDelimiter));
}

TEST(H264AccessUnit, TwoSpsUnitsAreBothRewritten) {
    BitWriter a, b, a2, b2;
    sps_head(a, 66, 0);
    a.bit(0);
    sps_head(b, 66, 5);
    b.bit(0);
    sps_head(a2, 66, 0);
    a2.bit(1);
    a2.bits(0, 8);
    restriction(a2, 0, 1);
    sps_head(b2, 66, 5);
    b2.bit(1);
    b2.bits(0, 8);
    restriction(b2, 0, 5);
    const Bytes pps = {0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    // Trailing zero bytes after the first SPS stay outside it.
    const Bytes in = cat(cat(cat(nal(0x67, finish(a)), {0, 0}), pps), nal(0x27, finish(b)));
    const Bytes out =
        cat(cat(cat(cat(nal(0x67, finish(a2)), {0, 0}), pps), nal(0x27, finish(b2))), kDelimiter);
    EXPECT_EQ(build(in, true), out);
}

TEST(H264AccessUnit, EmulationPrevention) {
    EXPECT_EQ(tnrx::os::escape_rbsp(Bytes{0x12, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04}),
              (Bytes{0x12, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x04}));
    EXPECT_EQ(
        tnrx::os::unescape_rbsp(Bytes{0x12, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x04}),
        (Bytes{0x12, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04}));
    // The first two bytes are always kept, even a 03 after two zeros of the header.
    EXPECT_EQ(tnrx::os::unescape_rbsp(Bytes{0x00, 0x03, 0x00, 0x00, 0x03}), (Bytes{0x00, 0x03, 0x00, 0x00}));
}

TEST(H264AccessUnit, RewrittenRbspIsEscaped) {
    // A 16 x 16 picture (width and height ue 0 = '1' bits) after long zero runs: the crop
    // offsets ue 2^16 - 1 put 16 zero bits in a row, so the kept bits hold 00 00 0x.
    BitWriter old_sps;
    old_sps.bits(66, 8);
    old_sps.bits(0, 16);
    old_sps.put_ue(0);
    old_sps.put_ue(0);
    old_sps.put_ue(2);
    old_sps.put_ue(0);
    old_sps.bit(0);
    old_sps.put_ue(0);
    old_sps.put_ue(0);
    old_sps.bit(1);
    old_sps.bit(1);
    old_sps.bit(1);
    for (int i = 0; i < 4; ++i) old_sps.put_ue(0xFFFF);
    old_sps.bit(0);
    const Bytes rbsp = finish(old_sps);
    auto layout = tnrx::os::parse_sps_layout(rbsp);
    ASSERT_TRUE(layout);
    const Bytes rewritten = tnrx::os::rewrite_sps_rbsp(rbsp, *layout);
    const Bytes au = build(cat({0, 0, 0, 1, 0x67}, tnrx::os::escape_rbsp(rbsp)), true);
    EXPECT_EQ(au, cat(cat({0, 0, 0, 1, 0x67}, tnrx::os::escape_rbsp(rewritten)), kDelimiter));
    bool zero_run_escaped = false;
    for (size_t i = 2; i + 1 < au.size(); ++i) {
        ASSERT_FALSE(au[i - 2] == 0 && au[i - 1] == 0 && au[i] <= 2 && i > 4 && i + 6 < au.size())
            << "unescaped start code at " << i;
        zero_run_escaped |= au[i - 2] == 0 && au[i - 1] == 0 && au[i] == 3;
    }
    EXPECT_TRUE(zero_run_escaped);
}

TEST(H264AccessUnit, ExpGolombCodes) {
    const uint32_t values[] = {0, 1, 2, 3, 7, 255, 65534, 0x7FFFFFFF, 0xFFFFFFFE};
    BitWriter w;
    for (uint32_t v : values) w.put_ue(v);
    BitReader r(w.bytes());
    for (uint32_t v : values) EXPECT_EQ(r.ue(), v);
    EXPECT_TRUE(r.ok());

    // se(v) from code numbers 1, 2, 3, 4, 0 and the largest.
    BitWriter c;
    for (uint32_t k : {1u, 2u, 3u, 4u, 0u, 0xFFFFFFFEu}) c.put_ue(k);
    BitReader s(c.bytes());
    for (int32_t v : {1, -1, 2, -2, 0, -0x7FFFFFFF}) EXPECT_EQ(s.se(), v);
}

TEST(H264AccessUnit, ReadsPastTheEndYieldZeroAndClearOk) {
    const Bytes one = {0xA5};
    BitReader r(one);
    EXPECT_EQ(r.bits(8), 0xA5u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.bits(4), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.ue(), 0u);

    const Bytes zeros(5, 0);  // 40 zero bits: a prefix too long to be a 32-bit value
    BitReader z(zeros);
    EXPECT_EQ(z.ue(), 0u);
    EXPECT_FALSE(z.ok());
    const Bytes long_prefix = {0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};  // 32 zeros, then 1
    BitReader l(long_prefix);
    l.ue();
    EXPECT_FALSE(l.ok());
}

// SPS units that would make a parse run away or overflow pass on unchanged, quickly.
TEST(H264AccessUnit, AbsurdOrCutSpsPassesUnchanged) {
    auto base = [](BitWriter& w) {
        w.bits(66, 8);
        w.bits(30, 16);
        w.put_ue(0);
    };
    std::vector<std::pair<const char*, Bytes>> rows;
    {
        BitWriter w;  // POC type 1 with a cycle of 2^31 offsets
        base(w);
        w.put_ue(0);
        w.put_ue(1);
        w.bit(0);
        w.put_ue(0);
        w.put_ue(0);
        w.put_ue(0x7FFFFFFF);
        for (int i = 0; i < 64; ++i) w.put_ue(0);
        rows.emplace_back("offset cycle", finish(w));
    }
    {
        BitWriter w;  // HRD with 2^32 - 1 CPB entries
        base(w);
        w.put_ue(0);
        w.put_ue(2);
        w.put_ue(1);
        w.bit(0);
        w.put_ue(19);
        w.put_ue(14);
        w.bits(0b110, 3);
        w.bit(1);      // VUI
        w.bits(0, 5);  // no aspect, overscan, signal, chroma, timing
        w.bit(1);      // NAL HRD
        w.put_ue(0xFFFFFFFE);
        w.bits(0, 64);
        rows.emplace_back("CPB count", finish(w));
    }
    {
        BitWriter w;  // high profile scaling list with a delta outside -128..127
        w.bits(100, 8);
        w.bits(30, 16);
        w.put_ue(0);
        w.put_ue(1);
        w.put_ue(0);
        w.put_ue(0);
        w.bit(0);
        w.bit(1);  // scaling matrix
        w.bit(1);  // list 0 present
        w.put_ue(1000);
        rows.emplace_back("scaling delta", finish(w));
    }
    {
        BitWriter w;  // ue prefixes of 40 zero bits
        base(w);
        w.bits(0, 40);
        w.bit(1);
        w.bits(0, 40);
        rows.emplace_back("long prefix", finish(w));
    }
    {
        BitWriter w;  // max_num_ref_frames beyond 16
        base(w);
        w.put_ue(0);
        w.put_ue(2);
        w.put_ue(5000);
        w.bit(0);
        w.put_ue(19);
        w.put_ue(14);
        w.bits(0b110, 3);
        w.bit(0);
        rows.emplace_back("reference frames", finish(w));
    }
    {
        BitWriter w;  // cut inside the picture size
        base(w);
        w.put_ue(0);
        w.put_ue(2);
        w.put_ue(1);
        w.bit(0);
        rows.emplace_back("cut", w.bytes());
    }
    rows.emplace_back("header only", Bytes{});
    for (const auto& [what, rbsp] : rows) {
        const auto start = ::test::ThreadCpuClock::now();
        const Bytes in = nal(0x67, rbsp);
        EXPECT_EQ(build(in, true), cat(in, kDelimiter)) << what;
        EXPECT_LT(::test::ThreadCpuClock::now() - start, std::chrono::seconds(1) * ::test::kCpuTimeScale)
            << what;
    }
}

// A stream that does not declare its reorder depth may reorder as deep as its level's
// picture buffer holds at its size; the intra profiles do not reorder, nor does a stream
// whose pictures are numbered in decoding order (picture order count type 2).
TEST(H264AccessUnit, ReorderDepthOfASilentSpsIsTheStandardsInference) {
    struct Row {
        uint32_t profile, level;
        bool set3;
        int reorder;
        uint32_t poc_type = 0;
    };
    // 320 x 240 is 300 macroblocks.
    const Row rows[] = {
        {66, 30, false, 16},    // 8100 / 300 = 27, at most 16
        {66, 12, false, 7},     // 2376 / 300
        {66, 11, false, 3},     // 900 / 300
        {66, 11, true, 1},      // level 1b: 396 / 300
        {100, 11, true, 0},     // intra
        {100, 9, false, 1},     // 1b of the high profiles
        {77, 60, false, 16},    // beyond the table
        {66, 30, false, 0, 2},  // decoding order
        {100, 60, false, 0, 2},
    };
    for (const Row& row : rows) {
        BitWriter w;
        sps_head(w, row.profile, 1, row.poc_type);
        w.bit(0);  // no VUI
        Bytes rbsp = finish(w);
        rbsp[1] = row.set3 ? 0x10 : 0;
        rbsp[2] = uint8_t(row.level);
        const auto layout = tnrx::os::parse_sps_layout(rbsp);
        ASSERT_TRUE(layout) << row.profile << " " << row.level;
        EXPECT_EQ(layout->reorder_frames, row.reorder)
            << row.profile << " " << row.level << " " << row.set3 << " poc " << row.poc_type;
        Bytes au;
        EXPECT_EQ(tnrx::os::build_access_unit(au, nal(0x67, rbsp), true), row.reorder);
    }
}

// Megabytes of SPS units between other units: each is rewritten as on its own, in one pass
// over the access unit.
TEST(H264AccessUnit, ManySpsUnitsAreRewrittenInLinearTime) {
    BitWriter a, b;
    sps_head(a, 66, 0);
    a.bit(0);
    sps_head(b, 100, 3);
    b.bit(0);
    const Bytes sps_a = nal(0x67, finish(a)), sps_b = nal(0x27, finish(b));
    const Bytes slice = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x21},
                pps = {0, 0, 1, 0x68, 0xCE, 0x38, 0x80, 0, 0};
    const Bytes one_a = build(sps_a, true), one_b = build(sps_b, true);
    const Bytes new_a(one_a.begin(), one_a.end() - 6), new_b(one_b.begin(), one_b.end() - 6);
    Bytes in, expected;
    while (in.size() < 4'000'000) {
        for (const Bytes* unit : {&sps_a, &slice, &sps_b, &sps_a, &pps})
            in.insert(in.end(), unit->begin(), unit->end());
        for (const Bytes* unit : {&new_a, &slice, &new_b, &new_a, &pps})
            expected.insert(expected.end(), unit->begin(), unit->end());
    }
    expected = cat(expected, kDelimiter);
    Bytes au;
    const auto start = ::test::ThreadCpuClock::now();
    tnrx::os::build_access_unit(au, in, true);
    EXPECT_LT(::test::ThreadCpuClock::now() - start, std::chrono::seconds(2) * ::test::kCpuTimeScale);
    EXPECT_TRUE(au == expected);
    EXPECT_LT(au.capacity(), 3 * in.size());
}

}  // namespace
