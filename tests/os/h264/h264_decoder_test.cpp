// The h264 handlers end to end: streams made by ffmpeg and libx264 decoded through the
// guest interface, pictures compared with ffmpeg's own decode, the output record, the
// black pictures without a decoder, and corrupt input.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <random>
#include <string>

#include "os/h264/h264_access_unit.h"
#include "os/h264/h264_bits.h"
#include "os/h264/h264_codec.h"
#include "os/h264/h264_decoder.h"
#include "os/h264/h264_library.h"
#include "runtime/hle/hle_registry.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/os/h264/h264_streams.h"
#include "tests/fixtures/hle_call.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using Bytes = std::vector<uint8_t>;

// The four picture slots of 4 MiB end at 0x21000000, exactly where the bitstream buffer starts, so
// raising kPictureSlot or kSlots without moving kBitstream makes pictures overwrite input. The
// largest picture here, 1920 x 1088 at pitch 2048, takes 0x330000 bytes and fits a slot.
constexpr uint32_t kPictures = 0x20000000;  // picture buffers, kPictureSlot apart
constexpr uint32_t kPictureSlot = 0x400000;
constexpr uint32_t kSlots = 4;
constexpr uint32_t kBitstream = 0x21000000;  // 4 MiB
constexpr uint32_t kUserWord = 0x10000100;
constexpr uint32_t kStackPointer = kStacks + 0x8000;
// Decoders are found by this number. Tests that need several decoders count up from it, so that no
// record or library state carries over from one row to the next.
constexpr uint32_t kKey = 0x10002000;

// One call of the output function, as the game would see it.
struct Delivery {
    // The values are copied out of guest memory during the call, because the decoder reuses one
    // record for its pictures and the next call overwrites it.
    uint32_t r1 = 0, record = 0;
    uint32_t count = 0, array = 0, user = 0, entry = 0, tag = 0;
    double timestamp = 0;
    uint32_t width = 0, height = 0, pitch = 0, cropped = 0, crop[4] = {};
    uint32_t buffer = 0;
};

// These two are globals because the thunk is made from a plain function pointer, which cannot
// capture a test's state. SetUp resets both.
std::vector<Delivery> g_deliveries;
std::function<void(const Delivery&)> g_on_picture;

// The guest stores a double big-endian with its high word first. The two words are joined into 64
// bits and copied into a double, which keeps the bit pattern instead of converting the integer's
// value.
double get_f64(uint32_t address) {
    uint64_t bits = uint64_t(get_be32(address)) << 32 | get_be32(address + 4);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Runs inside H264DECExecute or H264DECEnd with the record's address in r3. The record starts with
// a count, the address of an array and the user word. The array at +0x0C has one entry, which
// points to the picture description at +0x10.
void output_function(GuestContext* ctx, uint8_t*) {
    Delivery d;
    const uint32_t rec = ctx->r[3];
    d.r1 = ctx->r[1];
    d.record = rec;
    d.count = get_be32(rec);
    d.array = get_be32(rec + 4);
    d.user = get_be32(rec + 8);
    d.entry = get_be32(rec + 0x0C);
    d.tag = get_be32(rec + 0x10);
    d.timestamp = get_f64(rec + 0x18);
    d.width = get_be32(rec + 0x20);
    d.height = get_be32(rec + 0x24);
    d.pitch = get_be32(rec + 0x28);
    d.cropped = get_be32(rec + 0x2C);
    for (int i = 0; i < 4; ++i) d.crop[i] = get_be32(rec + 0x30 + 4 * i);
    d.buffer = get_be32(rec + 0x54);
    // The delivery is stored before the hook runs, so a hook can take g_deliveries.size() - 1 as
    // the number of the picture it is given.
    g_deliveries.push_back(d);
    if (g_on_picture) g_on_picture(d);
}

// Each test drives the handlers by name through call(), open() and execute(), and reads the
// answers from g_deliveries, which the output function fills while those calls run.
class H264Decode : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local makes the guest ranges, the handler registration and the thunk once per
        // process. Later tests reuse the same thunk address.
        static uint32_t thunk = [] {
            GuestMemory& m = guest_env();
            m.commit_guest_range(kPictures, kPictureSlot * kSlots);
            m.commit_guest_range(kBitstream, 0x400000);
            tnrx::os::register_h264();
            return make_guest_thunk(output_function);
        }();
        callback_ = thunk;
        g_deliveries.clear();
        // A hook may hold references to locals of the test that set it, and
        // OutputFunctionMayCloseItsDecoder leaves its hook in place, so it has to go before the
        // next test delivers a picture.
        g_on_picture = nullptr;
    }

    // The integer arguments go in r3 to r7 and the timestamp in f1, as the guest would pass them.
    // The fixed stack pointer lets a test check that the output function runs with the same r1.
    static uint32_t call(const char* name, uint32_t r3, uint32_t r4 = 0, uint32_t r5 = 0, uint32_t r6 = 0,
                         uint32_t r7 = 0, double f1 = 0) {
        return tnrx::test::HleCall{.r1 = kStackPointer}(name, r3, r4, r5, r6, r7, f1);
    }

    // H264DECInitParam comes first because it replaces a record already held under the key, with
    // all its parameters. That also lets a test reuse kKey when an earlier one left its decoder
    // unclosed. The user parameter is an address; the record later carries the word stored there,
    // 0xCAFE0001.
    void open(uint32_t key, bool per_frame = true, bool with_output = true) {
        put_be32(kUserWord, 0xCAFE0001);
        call("h264.H264DECInitParam", 0x01400000, key);
        if (with_output) call("h264.H264DECSetParam_FPTR_OUTPUT", key, callback_);
        call("h264.H264DECSetParam_OUTPUT_PER_FRAME", key, per_frame ? 1 : 0);
        call("h264.H264DECSetParam_USER_MEMORY", key, kUserWord);
        call("h264.H264DECOpen", key);
        call("h264.H264DECBegin", key);
    }

    // Every input is written to the same guest address, over the one before, and must fit the 4
    // MiB committed there. The result is that of H264DECExecute: 228 for a known decoder, 0 for a
    // key without a record.
    static uint32_t execute(uint32_t key, const Bytes& au, double timestamp, uint32_t buffer) {
        put_bytes(kBitstream, std::string_view(reinterpret_cast<const char*>(au.data()), au.size()));
        call("h264.H264DECSetBitstream", key, kBitstream, uint32_t(au.size()), 0, 0, timestamp);
        return call("h264.H264DECExecute", key, buffer);
    }

    // The slots are used in turn: slot(5) is slot(1), 0x20400000. A picture is therefore
    // overwritten four inputs later and must be compared before that.
    static uint32_t slot(size_t i) { return kPictures + uint32_t(i % kSlots) * kPictureSlot; }

    // Best PSNR of the picture at buffer against the stream's reference pictures.
    static double best_psnr(const H264TestStream& s, const Delivery& d) {
        // Taking the maximum accepts a match with any reference picture, so this proves a picture
        // is intact but says nothing about order. Tests of order compare with reference picture i
        // instead.
        double best = 0;
        for (size_t i = 0; i < s.pictures(); ++i) {
            best = std::max(best, nv12_psnr(gmem() + d.buffer, d.pitch, d.height,
                                            s.reference.data() + i * s.picture_bytes(), s.width, s.height));
        }
        return best;
    }

    uint32_t callback_ = 0;
    TempFolder folder_;
};

Bytes length_prefixed(const Bytes& annex_b) {
    // Every NAL unit with a 4-byte big-endian length instead of its start code.
    Bytes out;
    // Each entry is the offset just after a 00 00 01, the unit's header byte. A four-byte start
    // code is found by its last three bytes.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= annex_b.size(); ++i) {
        if (annex_b[i] == 0 && annex_b[i + 1] == 0 && annex_b[i + 2] == 1) starts.push_back(i + 3);
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit ends where the next start code begins, and zeros before that belong to the start
        // code, since a NAL unit does not end in a zero byte. For 00 00 00 01 09 10 00 00 00 01 41
        // the starts are 4 and 10; the first end goes from 7 back to 6, giving 00 00 00 02 09 10
        // and then 00 00 00 01 41.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : annex_b.size();
        while (k + 1 < starts.size() && end > starts[k] && annex_b[end - 1] == 0) --end;
        uint32_t n = uint32_t(end - starts[k]);
        for (int b = 3; b >= 0; --b) out.push_back(uint8_t(n >> (8 * b)));
        out.insert(out.end(), annex_b.begin() + long(starts[k]), annex_b.begin() + long(end));
    }
    return out;
}

TEST_F(H264Decode, OnePicturePerExecuteEqualToFfmpegsDecode) {
    struct Row {
        const char* profile;
        uint32_t width, height;
        bool length_prefixed;
    };
    // The sizes cover the cropping cases. 1280 x 720 is a whole number of 16 x 16 blocks and is
    // not cropped; 1000 x 562 is coded as 1008 x 576 at pitch 1024, with 14 rows and 8 columns to
    // cut.
    const Row rows[] = {
        {"baseline", 1920, 1080, false},
        {"main", 1280, 720, true},
        {"high", 1000, 562, false},
    };
    uint32_t key = kKey;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.profile) + " " + std::to_string(row.width) + "x" +
                     std::to_string(row.height));
        const H264TestStream s =
            make_h264_stream(folder_, row.profile, row.width, row.height, row.profile, 6);
        ASSERT_EQ(s.access_units.size(), 6u);
        ASSERT_EQ(s.pictures(), 6u);
        open(++key);
        const uint32_t coded_w = (row.width + 15) & ~15u, coded_h = (row.height + 15) & ~15u;
        // Cleared for each row so that the number of deliveries can be checked against the input
        // index, which starts again at 0.
        g_deliveries.clear();
        for (size_t i = 0; i < s.access_units.size(); ++i) {
            const Bytes au = row.length_prefixed ? length_prefixed(s.access_units[i]) : s.access_units[i];
            ASSERT_EQ(execute(key, au, 0.04 * double(i), slot(i)), 228u);
            // An assertion that stops the test, because the checks below read the last delivery
            // and would look at an old picture, or at an empty vector, if none had come.
            ASSERT_EQ(g_deliveries.size(), i + 1) << "input " << i;
            const Delivery& d = g_deliveries.back();
            EXPECT_EQ(d.r1, kStackPointer);
            EXPECT_EQ(d.record, g_deliveries.front().record);
            EXPECT_EQ(d.count, 1u);
            EXPECT_EQ(d.array, d.record + 0x0C);
            EXPECT_EQ(d.entry, d.record + 0x10);
            EXPECT_EQ(d.user, 0xCAFE0001u);
            EXPECT_EQ(d.tag, 100u);
            EXPECT_EQ(d.timestamp, 0.04 * double(i));
            EXPECT_EQ(d.width, coded_w);
            EXPECT_EQ(d.height, coded_h);
            // The pitch is the coded width rounded up to 256: 1920 gives 2048, while 1280 is a
            // multiple already and stays.
            EXPECT_EQ(d.pitch, (coded_w + 255) & ~255u);
            EXPECT_EQ(d.cropped, coded_w != row.width || coded_h != row.height ? 1u : 0u);
            // The crop words at odd places hold what is cut: crop[1] the rows at the bottom,
            // crop[3] the columns at the right. Nothing is cut at the top or left.
            EXPECT_EQ(d.crop[0], 0u);
            EXPECT_EQ(d.crop[1], coded_h - row.height);
            EXPECT_EQ(d.crop[2], 0u);
            EXPECT_EQ(d.crop[3], coded_w - row.width);
            EXPECT_EQ(d.buffer, slot(i));
            EXPECT_GE(nv12_psnr(gmem() + d.buffer, d.pitch, d.height,
                                s.reference.data() + i * s.picture_bytes(), s.width, s.height),
                      50.0)
                << "picture " << i;
        }
        // Every input was answered at once, so nothing is left for End to flush and the count must
        // stay the same.
        call("h264.H264DECEnd", key);
        EXPECT_EQ(g_deliveries.size(), s.access_units.size());
        call("h264.H264DECClose", key);
    }
    // The 1080p row: 1920 x 1088 at pitch 2048, crop bottom 8 (checked above per picture).
}

// trace_headers prints each syntax element as "name  bits = value".
std::string traced_value(const std::string& log, const std::string& element) {
    // The spaces around the name keep a longer element that contains it from matching. The first
    // match counts, and the equals sign must be on the same line. The result is empty when the
    // element is not there, so a comparison with a number then fails.
    size_t at = log.find(" " + element + " ");
    if (at == std::string::npos) return "";
    size_t eq = log.find('=', at), nl = log.find('\n', at);
    if (eq == std::string::npos || eq > nl) return "";
    std::string v = log.substr(eq + 1, nl - eq - 1);
    v.erase(0, v.find_first_not_of(' '));
    return v;
}

TEST_F(H264Decode, RewrittenSpsDeclaresNoReorderingToFfmpeg) {
    const H264TestStream s = make_h264_stream(folder_, "bframes", 1280, 720, "high", 4, 2);
    ASSERT_FALSE(s.access_units.empty());
    // The stream is copied through ffmpeg's trace_headers filter, which logs every header field to
    // stderr, so an independent parser judges the rewrite. The temporary ofstream is closed at the
    // end of its statement, so the file is complete before ffmpeg reads it.
    auto trace = [&](const Bytes& bytes, const std::string& name) {
        const std::string path = (folder_ / name).string(), log = (folder_ / (name + ".log")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        EXPECT_TRUE(run_command("ffmpeg -nostdin -hide_banner -loglevel trace -i '" + path +
                                "' -c copy -bsf:v trace_headers -f null - 2> '" + log + "'"));
        const std::vector<uint8_t> text = read_file(log);
        return std::string(text.begin(), text.end());
    };
    const std::string before = trace(s.access_units[0], "original.h264");
    // If the source declared no reordering to begin with, the checks on the rewritten unit would
    // prove nothing.
    EXPECT_EQ(traced_value(before, "max_num_reorder_frames"), "2") << "the fixture reorders";
    Bytes au;
    tnrx::os::build_access_unit(au, s.access_units[0], true);
    const std::string after = trace(au, "rewritten.h264");
    EXPECT_EQ(traced_value(after, "bitstream_restriction_flag"), "1");
    EXPECT_EQ(traced_value(after, "max_num_reorder_frames"), "0");
    EXPECT_EQ(traced_value(after, "max_dec_frame_buffering"), traced_value(before, "max_num_ref_frames"));
    // 1280 / 16 - 1 = 79: the fields in front of the rewritten part came through unchanged.
    EXPECT_EQ(traced_value(after, "pic_width_in_mbs_minus1"), "79");
}

TEST_F(H264Decode, StreamWithBFramesGivesAPicturePerInput) {
    const H264TestStream s = make_h264_stream(folder_, "bframes", 1280, 720, "high", 12, 2);
    ASSERT_EQ(s.access_units.size(), 12u);
    open(kKey);
    // No count is checked per input, since pictures may be held back for reordering. H264DECEnd
    // delivers what is still waiting, and the total is compared after it.
    for (size_t i = 0; i < s.access_units.size(); ++i) execute(kKey, s.access_units[i], double(i), slot(i));
    call("h264.H264DECEnd", kKey);
    ASSERT_EQ(g_deliveries.size(), s.access_units.size());
    for (size_t i = 0; i < g_deliveries.size(); ++i) {
        EXPECT_EQ(g_deliveries[i].timestamp, double(i)) << "inputs are answered in input order";
    }
    // Held back for reordering, the pictures come out in display order, each into the
    // buffer of the input it answers (the last kSlots still sit in their buffers).
    for (size_t i = g_deliveries.size() - kSlots; i < g_deliveries.size(); ++i) {
        // With 12 inputs and 4 slots these are deliveries 8 to 11; the slots of the earlier ones
        // have been written again.
        const Delivery& d = g_deliveries[i];
        EXPECT_EQ(d.buffer, slot(i));
        EXPECT_GE(nv12_psnr(gmem() + d.buffer, d.pitch, d.height, s.reference.data() + i * s.picture_bytes(),
                            s.width, s.height),
                  50.0)
            << "picture " << i;
    }
    // End drained the library for good: the same decoder takes the stream again.
    g_deliveries.clear();
    for (size_t i = 0; i < s.access_units.size(); ++i) execute(kKey, s.access_units[i], double(i), slot(i));
    call("h264.H264DECEnd", kKey);
    EXPECT_EQ(g_deliveries.size(), s.access_units.size()) << "after End";
    call("h264.H264DECClose", kKey);
}

// The access unit with the bitstream restriction dropped from its SPS: a stream that
// reorders without declaring how deep.
Bytes without_declared_reorder(const Bytes& au) {
    // Finds the first SPS, copies its bits up to the restriction flag, ends it there with the flag
    // cleared, and puts it back in place of the old one. A unit without an SPS is returned as it
    // came.
    Bytes out = au;
    for (size_t i = 3; i < out.size(); ++i) {
        // The offset i is the header byte after 00 00 01. Its low five bits are the unit type, and
        // 7 is an SPS: 0x67 & 0x1F = 7.
        if (out[i - 3] != 0 || out[i - 2] != 0 || out[i - 1] != 1 || (out[i] & 0x1F) != 7) continue;
        size_t end = i + 1;
        while (end + 3 <= out.size() && !(out[end] == 0 && out[end + 1] == 0 && out[end + 2] == 1)) ++end;
        // When no further start code follows, the search stops two bytes short of the end, so the
        // SPS is taken to run to the end of the access unit.
        if (end + 3 > out.size()) end = out.size();
        while (end > i && out[end - 1] == 0) --end;
        const Bytes rbsp = tnrx::os::unescape_rbsp(std::span(out).subspan(i + 1, end - i - 1));
        const std::optional<tnrx::os::SpsLayout> layout = tnrx::os::parse_sps_layout(rbsp);
        // A cleared restriction flag is written straight after the kept bits, which makes sense
        // only inside a VUI. EXPECT does not stop the function, so the next line returns the unit
        // unchanged.
        EXPECT_TRUE(layout && layout->has_vui) << "x264 writes a VUI";
        if (!layout || !layout->has_vui) return out;
        tnrx::os::BitReader r(rbsp);
        tnrx::os::BitWriter w;
        // Copied bit by bit because the kept part need not end on a byte boundary.
        for (size_t b = 0; b < layout->keep_bits; ++b) w.bit(r.bit());
        w.bit(0);  // bitstream_restriction_flag
        // The stop bit, followed by zeros up to the next whole byte, ends the RBSP as the standard
        // requires.
        w.bit(1);
        while (w.count() % 8) w.bit(0);
        // The new ending can put zero bytes next to each other in other places than before, so
        // emulation prevention is applied afresh to the whole payload.
        const Bytes escaped = tnrx::os::escape_rbsp(w.bytes());
        // The new payload may differ in length, which makes the offsets found above stale, so the
        // loop ends after this one SPS.
        out.erase(out.begin() + long(i + 1), out.begin() + long(end));
        out.insert(out.begin() + long(i + 1), escaped.begin(), escaped.end());
        break;
    }
    return out;
}

// However the stream reorders, and whether or not its SPS says how deep: every input gets
// a picture, in input order of the inputs and display order of the pictures.
TEST_F(H264Decode, BFramesWithAndWithoutADeclaredDepth) {
    uint32_t key = kKey + 0x100;
    for (int b_frames = 0; b_frames <= 3; ++b_frames) {
        const H264TestStream s =
            make_h264_stream(folder_, "b" + std::to_string(b_frames), 320, 240, "high", 12, b_frames);
        ASSERT_EQ(s.access_units.size(), 12u);
        ASSERT_EQ(s.pictures(), 12u);
        for (bool declared : {true, false}) {
            SCOPED_TRACE(std::to_string(b_frames) + " B-frames, depth " + (declared ? "declared" : "silent"));
            g_deliveries.clear();
            std::vector<double> psnr;
            // Quality is measured during the call, because twelve pictures pass through four slots
            // and the early ones are gone by the end. Delivery i is compared with reference
            // picture i, which also checks display order. The bound on i keeps a surplus delivery
            // from reading past the reference data.
            g_on_picture = [&](const Delivery& d) {
                const size_t i = g_deliveries.size() - 1;
                psnr.push_back(i < s.pictures()
                                   ? nv12_psnr(gmem() + d.buffer, d.pitch, d.height,
                                               s.reference.data() + i * s.picture_bytes(), s.width, s.height)
                                   : 0);
            };
            open(++key);
            for (size_t i = 0; i < s.access_units.size(); ++i) {
                const Bytes au = declared ? s.access_units[i] : without_declared_reorder(s.access_units[i]);
                execute(key, au, double(i), slot(i));
                // Without B-frames x264 numbers pictures in decoding order (picture order
                // type 2): nothing can reorder, so nothing is held back, declared or not.
                if (b_frames == 0) {
                    EXPECT_EQ(g_deliveries.size(), i + 1) << "input " << i;
                }
            }
            call("h264.H264DECEnd", key);
            call("h264.H264DECClose", key);
            // The hook refers to psnr, which ends with this pass of the loop, so it is removed
            // before anything else can deliver a picture.
            g_on_picture = nullptr;
            // The loop below indexes psnr by delivery. The hook added one value per delivery, so
            // equal counts keep the index in range.
            ASSERT_EQ(g_deliveries.size(), s.access_units.size());
            for (size_t i = 0; i < g_deliveries.size(); ++i) {
                EXPECT_EQ(g_deliveries[i].timestamp, double(i));
                EXPECT_GE(psnr[i], 50.0) << "picture " << i;
            }
        }
    }
}

TEST_F(H264Decode, TraceLines) {
    const H264TestStream s = make_h264_stream(folder_, "plain", 320, 240, "baseline", 2);
    ASSERT_EQ(s.access_units.size(), 2u);
    hle_state()->trace = true;
    testing::internal::CaptureStderr();
    open(kKey);
    execute(kKey, s.access_units[0], 0, slot(0));
    const std::string log = testing::internal::GetCapturedStderr();
    // The trace flag is not part of the fixture and SetUp does not reset it. Left on, it would add
    // lines to the stderr that other tests compare word for word.
    hle_state()->trace = false;
    EXPECT_NE(log.find("  H264DEC user memory CAFE0001\n"), std::string::npos);
    char au_line[64];
    std::snprintf(au_line, sizeof au_line, "  h264: AU %zu bytes: %02X %02X %02X %02X",
                  s.access_units[0].size(), s.access_units[0][0], s.access_units[0][1], s.access_units[0][2],
                  s.access_units[0][3]);
    EXPECT_NE(log.find(au_line), std::string::npos) << log;
    EXPECT_NE(log.find("  h264: ProcessOutput hr 00000000 (output type 1, 0x0)\n"), std::string::npos) << log;
    char execute_line[128];
    std::snprintf(execute_line, sizeof execute_line,
                  "  H264DECExecute #1: %zu bytes, input ok, 1 pictures out, 0 pending\n",
                  s.access_units[0].size());
    EXPECT_NE(log.find(execute_line), std::string::npos) << log;
}

TEST_F(H264Decode, StreamChangeSetsTheOutputAgain) {
    const H264TestStream small = make_h264_stream(folder_, "small", 640, 360, "main", 3);
    const H264TestStream large = make_h264_stream(folder_, "large", 1280, 720, "main", 3);
    ASSERT_EQ(small.access_units.size(), 3u);
    ASSERT_EQ(large.access_units.size(), 3u);
    open(kKey);
    // Counts on across both streams, as the one decoder does: it is neither ended nor opened again
    // between them.
    size_t n = 0;
    for (const H264TestStream* s : {&small, &large}) {
        for (const Bytes& au : s->access_units) {
            execute(kKey, au, 0, slot(n));
            ASSERT_EQ(g_deliveries.size(), n + 1);
            EXPECT_EQ(g_deliveries.back().width, s->width);
            EXPECT_GE(best_psnr(*s, g_deliveries.back()), 50.0);
            ++n;
        }
    }
    // 640 x 360 is coded as 640 x 368 at pitch 768. 1280 x 720 needs no rounding, so the pitch
    // becomes 1280 and the crop flag is cleared. Values kept from the first stream would show up
    // here.
    EXPECT_EQ(g_deliveries.front().height, 368u);
    EXPECT_EQ(g_deliveries.front().pitch, 768u);
    EXPECT_EQ(g_deliveries.back().pitch, 1280u);
    EXPECT_EQ(g_deliveries.back().cropped, 0u);
    call("h264.H264DECClose", kKey);
}

TEST_F(H264Decode, WithoutADecoderMoviesPlayBlack) {
    // The codec name outlives the test, so it is set back to h264 on the last line; otherwise
    // later tests would get black pictures.
    tnrx::os::set_h264_codec_name("no-such-decoder");
    testing::internal::CaptureStderr();
    open(kKey);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "h264: no H.264 decoder: movies play black\n");
    // A black picture takes 0x220000 bytes of luma (2048 x 1088) and half as much chroma, 0x330000
    // in all. The fill goes 0x10000 further, so a write past the end changes a 0x55.
    std::memset(gmem() + slot(0), 0x55, 0x340000);
    const Bytes au = {0, 0, 0, 1, 0x65, 0x88};
    EXPECT_EQ(execute(kKey, au, 1.5, slot(0)), 228u);
    EXPECT_EQ(execute(kKey, au, 2.5, 0), 228u) << "no buffer: only the record";
    ASSERT_EQ(g_deliveries.size(), 2u);
    for (const Delivery& d : g_deliveries) {
        EXPECT_EQ(d.width, 1920u);
        EXPECT_EQ(d.height, 1088u);
        EXPECT_EQ(d.pitch, 2048u);
        EXPECT_EQ(d.cropped, 1u);
        EXPECT_EQ(d.crop[0], 0u);
        EXPECT_EQ(d.crop[1], 8u);
    }
    EXPECT_EQ(g_deliveries[0].buffer, slot(0));
    EXPECT_EQ(g_deliveries[1].buffer, 0u);
    EXPECT_EQ(g_deliveries[1].timestamp, 2.5);
    const uint8_t* p = gmem() + slot(0);
    // Black in NV12 is luma 16 and chroma 128. The first and last byte of each plane are checked.
    EXPECT_EQ(p[0], 16);
    EXPECT_EQ(p[0x21FFFF], 16);
    EXPECT_EQ(p[0x220000], 128);
    EXPECT_EQ(p[0x32FFFF], 128);
    EXPECT_EQ(p[0x330000], 0x55) << "nothing past the chroma plane";

    // A decoder never opened plays black too, without the message.
    testing::internal::CaptureStderr();
    // H264DECOpen is left out here. The message belongs to opening, so none is expected, but the
    // output function still gets its record.
    call("h264.H264DECInitParam", 0, kKey + 1);
    call("h264.H264DECSetParam_FPTR_OUTPUT", kKey + 1, callback_);
    EXPECT_EQ(execute(kKey + 1, au, 0, 0), 228u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_deliveries.size(), 3u);
    tnrx::os::set_h264_codec_name("h264");
}

// The decoder's libraries are opened by the first decoder: each one missing fails the load
// with its own name, and all three present resolve every entry.
TEST(H264Library, LoadNamesTheFileThatIsMissing) {
    const tnrx::os::H264LibraryFiles real = tnrx::os::h264_library_files();
    const std::string missing = "libvanteo-test-missing.so.1";
    struct Case {
        tnrx::os::H264LibraryFiles files;
    };
    // Each case replaces one of the three names and keeps the real other two, so the error has to
    // name the file that was swapped.
    const Case cases[] = {
        {{missing, real.avutil, real.swscale}},
        {{real.avcodec, missing, real.swscale}},
        {{real.avcodec, real.avutil, missing}},
    };
    for (const Case& c : cases) {
        tnrx::os::H264Library lib;
        std::string error;
        EXPECT_FALSE(tnrx::os::load_h264_library(c.files, lib, error));
        // Searching backwards from position 0 tests for a prefix. The rest of the message is the
        // loader's own text and differs between systems.
        EXPECT_EQ(error.rfind("cannot load " + missing + ": ", 0), 0u) << error;
    }
    tnrx::os::H264Library lib;
    std::string error;
    ASSERT_TRUE(tnrx::os::load_h264_library(real, lib, error)) << error;
    EXPECT_NE(lib.avcodec_find_decoder_by_name, nullptr);
    EXPECT_NE(lib.sws_scale, nullptr);
    EXPECT_EQ(real.avcodec.rfind("libavcodec.so.", 0), 0u);
}

// Without the libraries (a system that lacks them) movies play black, after one line that
// names the missing file. In a fresh process, since the first decoder loads them for good.
TEST_F(H264Decode, WithoutTheLibrariesMoviesPlayBlack) {
    // In this style the child runs the test program anew instead of continuing a fork, so
    // libraries already loaded by earlier tests are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto play = [this] {
        const tnrx::os::H264LibraryFiles real = tnrx::os::h264_library_files();
        // The names must be set before the first open, which is when the libraries are loaded.
        tnrx::os::set_h264_library_files({"libvanteo-test-missing.so.1", real.avutil, real.swscale});
        open(kKey);
        open(kKey + 1);
        const Bytes au = {0, 0, 0, 1, 0x65, 0x88};
        const bool black = execute(kKey, au, 1.5, slot(0)) == 228 && g_deliveries.size() == 1 &&
                           gmem()[slot(0)] == 16 && gmem()[slot(0) + 0x220000] == 128;
        // The child's findings reach the parent through the exit code alone: 0 when the picture
        // was black and exactly one was delivered.
        std::exit(black ? 0 : 1);
    };
    // The pattern covers the whole of stderr. Two decoders are opened, but the load failure is
    // reported once, while the line about black movies comes with each open.
    EXPECT_EXIT(play(), testing::ExitedWithCode(0),
                "^h264: cannot load libvanteo-test-missing.so.1: [^\n]*\n"
                "h264: no H.264 decoder: movies play black\n"
                "h264: no H.264 decoder: movies play black\n$");
}

TEST_F(H264Decode, HandlerResultsAndRecords) {
    struct Req {
        uint32_t level, width, height, out;
        uint32_t r3, word;
    };
    // The rows sit on both sides of the limits: width 2800 and height 1408 are accepted, 2801 and
    // 1409 refused, as are a width of 31 and a null result address. On refusal the word keeps the
    // 0 written before the call.
    const Req reqs[] = {
        {41, 1920, 1088, kUserWord, 0, 0x01400000}, {51, 1920, 1088, kUserWord, 0, 0x0B400000},
        {41, 2801, 1088, kUserWord, 0x1010000, 0},  {41, 1920, 1409, kUserWord, 0x1010000, 0},
        {41, 31, 1088, kUserWord, 0x1010000, 0},    {41, 2800, 1408, kUserWord, 0, 0x01400000},
        {41, 1920, 1088, 0, 0x1010000, 0},
    };
    for (const Req& r : reqs) {
        put_be32(kUserWord, 0);
        EXPECT_EQ(call("h264.H264DECMemoryRequirement", 0xDEAD, r.level, r.width, r.height, r.out), r.r3);
        EXPECT_EQ(get_be32(kUserWord), r.word);
    }
    EXPECT_EQ(call("h264.H264DECCheckMemSegmentation", 7), 0u);
    EXPECT_EQ(call("h264.H264DECExecute", 0x12345678, slot(0)), 0u) << "no record";
    EXPECT_EQ(call("h264.H264DECOpen", 0x12345678), 0u);

    open(kKey);
    call("h264.H264DECSetParam_USER_MEMORY", kKey, 0);
    {
        // The lock guards the decoder records while a test looks inside one. The block gives up
        // both lock and pointer before H264DECInitParam replaces the record, after which the old
        // pointer must not be used.
        std::lock_guard lock(tnrx::os::h264_mutex());
        tnrx::os::H264Decoder* d = tnrx::os::find_h264_decoder(kKey);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->user_memory, 0u);
        EXPECT_TRUE(d->output_per_frame);
        EXPECT_EQ(d->output_callback, callback_);
        // A value that differs from a new record's, so the 0 expected below shows that the count
        // was really reset.
        d->input_count = 5;
    }
    call("h264.H264DECInitParam", 0, kKey);  // replaces the record
    std::lock_guard lock(tnrx::os::h264_mutex());
    tnrx::os::H264Decoder* d = tnrx::os::find_h264_decoder(kKey);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->output_callback, 0u);
    EXPECT_FALSE(d->output_per_frame);
    EXPECT_EQ(d->input_count, 0);
    EXPECT_FALSE(d->decoder);
}

TEST_F(H264Decode, WithoutAnOutputFunctionPicturesAreDrainedUncounted) {
    const H264TestStream s = make_h264_stream(folder_, "plain", 320, 240, "baseline", 3);
    ASSERT_EQ(s.access_units.size(), 3u);
    // Opened without an output function. Inputs are still counted and their pictures taken from
    // the decoder, but no guest record is made and pictures_out stays 0.
    open(kKey, true, false);
    for (size_t i = 0; i < s.access_units.size(); ++i) execute(kKey, s.access_units[i], 0, slot(i));
    std::lock_guard lock(tnrx::os::h264_mutex());
    tnrx::os::H264Decoder* d = tnrx::os::find_h264_decoder(kKey);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->pending.empty());
    EXPECT_EQ(d->pictures_out, 0u);
    EXPECT_EQ(d->output_record, 0u);
    EXPECT_EQ(d->input_count, 3);
    EXPECT_TRUE(g_deliveries.empty());
}

TEST_F(H264Decode, OutputFunctionMayCloseItsDecoder) {
    const H264TestStream s = make_h264_stream(folder_, "plain", 320, 240, "baseline", 3);
    ASSERT_EQ(s.access_units.size(), 3u);
    open(kKey);
    // The decoder is closed from within its own H264DECExecute call. That call must still finish
    // with 228 and must not use the closed record; the next one finds no decoder and returns 0.
    g_on_picture = [](const Delivery&) { call("h264.H264DECClose", kKey); };
    EXPECT_EQ(execute(kKey, s.access_units[0], 0, slot(0)), 228u);
    EXPECT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(execute(kKey, s.access_units[1], 0, slot(1)), 0u) << "closed";
    std::lock_guard lock(tnrx::os::h264_mutex());
    EXPECT_EQ(tnrx::os::find_h264_decoder(kKey), nullptr);
}

// Malformed streams give skipped or concealed pictures, never more than inputs, and end.
TEST_F(H264Decode, CorruptStreamsEndWithoutACrashOrHang) {
    const H264TestStream s = make_h264_stream(folder_, "good", 640, 360, "high", 8);
    ASSERT_EQ(s.access_units.size(), 8u);
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    auto random_bytes = [&](size_t n) {
        Bytes b(n);
        for (uint8_t& x : b) x = uint8_t(rng());
        return b;
    };
    // An SPS with a POC cycle of 2^31 - 1 entries, followed by the stream's own units.
    tnrx::os::BitWriter w;
    w.bits(66, 8);
    w.bits(30, 16);
    w.put_ue(0);
    w.put_ue(0);
    w.put_ue(1);
    w.bit(0);
    w.put_ue(0);
    w.put_ue(0);
    w.put_ue(0x7FFFFFFF);
    // After the huge count come just sixteen one bits, each the code for 0, so the declared cycle
    // runs out of data almost at once.
    w.bits(0xFFFF, 16);
    Bytes absurd_sps = {0, 0, 0, 1, 0x67};
    absurd_sps.insert(absurd_sps.end(), w.bytes().begin(), w.bytes().end());

    std::vector<std::pair<const char*, std::vector<Bytes>>> rows;
    std::vector<Bytes> cut, flipped, noise, absurd, prefixes;
    for (const Bytes& au : s.access_units) {
        cut.push_back(Bytes(au.begin(), au.begin() + long(au.size() / 2)));
        Bytes f = au;
        // The first 40 bytes stay as they were; from there every 97th byte is changed.
        for (size_t i = 40; i < f.size(); i += 97) f[i] ^= 0x5A;
        flipped.push_back(f);
        noise.push_back(random_bytes(1 + rng() % 5000));
        Bytes a = absurd_sps;
        a.insert(a.end(), au.begin(), au.end());
        absurd.push_back(a);
        // Read as a length, these bytes ask for 0xFFFFFFF0 bytes, far more than the unit holds, so
        // the conversion stops before it copies anything.
        Bytes p = {0xFF, 0xFF, 0xFF, 0xF0};
        p.insert(p.end(), au.begin(), au.end());
        prefixes.push_back(p);
    }
    noise.insert(noise.begin(), s.access_units[0]);  // a good start, then noise
    rows.emplace_back("cut NAL units", cut);
    rows.emplace_back("flipped bytes", flipped);
    rows.emplace_back("random bytes", noise);
    rows.emplace_back("SPS with absurd counts", absurd);
    rows.emplace_back("length prefix past the end", prefixes);
    rows.emplace_back("empty units", std::vector<Bytes>(4, Bytes{}));
    uint32_t key = kKey;
    for (const auto& [what, units] : rows) {
        SCOPED_TRACE(what);
        const auto start = std::chrono::steady_clock::now();
        g_deliveries.clear();
        open(++key);
        // Damaged input does not change the status: the game gets 228 for every unit, even an
        // empty one.
        for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(execute(key, units[i], 0, slot(i)), 228u);
        call("h264.H264DECEnd", key);
        EXPECT_LE(g_deliveries.size(), units.size());
        // Damaged headers can declare another picture size. Luma plus half as much chroma must
        // still fit a slot, or the picture would run into the next one.
        for (const Delivery& d : g_deliveries) EXPECT_LE(d.pitch * (d.height + d.height / 2), kPictureSlot);
        call("h264.H264DECClose", key);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    // The decoder still works after all that.
    open(++key);
    g_deliveries.clear();
    for (size_t i = 0; i < s.access_units.size(); ++i) execute(key, s.access_units[i], 0, slot(i));
    EXPECT_EQ(g_deliveries.size(), s.access_units.size());
}

TEST_F(H264Decode, GuestRangesPastFourGigabytesAreGuestFaults) {
    // The range begins 0x100 bytes below 4 GiB and is 0x200 long. Setting the bitstream is
    // accepted; the fault is raised by H264DECExecute, when the range is used. The child process
    // exits with code 3, so the test program itself goes on.
    EXPECT_EXIT(
        {
            open(kKey);
            call("h264.H264DECSetBitstream", kKey, 0xFFFFFF00, 0x200);
            call("h264.H264DECExecute", kKey, slot(0));
        },
        testing::ExitedWithCode(3), "guest memory fault: H264DECExecute bitstream range FFFFFF00\\+200");
    // Without a codec the black picture is written straight to the buffer: 0x330000 bytes, with
    // 0x10000 left below 4 GiB. The codec name is changed in the child alone, so it need not be
    // set back.
    EXPECT_EXIT(
        {
            tnrx::os::set_h264_codec_name("no-such-decoder");
            open(kKey);
            call("h264.H264DECExecute", kKey, 0xFFFF0000);
        },
        testing::ExitedWithCode(3), "guest memory fault: H264DECExecute picture");
}

}  // namespace
