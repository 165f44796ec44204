/*
 * Turns one guest access unit into the byte stream the decoder receives and can patch its SPS
 * units so that pictures come out without a reordering delay. build_access_unit first converts
 * length prefixes to start codes, because rewrite_sequence_parameter_sets finds the SPS units by
 * those start codes. Each SPS is unescaped, parsed, rewritten and escaped again; the parser
 * reports how many leading bits may be copied and how deep the stream may really reorder. That
 * depth is returned to the caller, since the rewritten SPS no longer tells it.
 */
#include "os/h264/h264_access_unit.h"

#include <algorithm>

#include "os/h264/h264_bits.h"

namespace tnrx::os {
namespace {

constexpr uint8_t kDelimiter[] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};

// True for profiles whose SPS carries chroma format, bit depth and scaling matrix fields. A wrong
// answer would shift the reading of every field after them.
bool has_chroma_fields(uint32_t profile_idc) {
    static constexpr uint32_t kProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134};
    return std::find(std::begin(kProfiles), std::end(kProfiles), profile_idc) != std::end(kProfiles);
}

// Reads past one scaling list; only the bit position matters. Once next becomes 0 the stream holds
// no more deltas for the list: a first delta of -8 gives (8 - 8 + 256) % 256 = 0, and the
// remaining rounds read nothing.
void skip_scaling_list(BitReader& r, int size) {
    int32_t last = 8, next = 8;
    for (int j = 0; j < size && r.ok(); ++j) {
        if (next != 0) {
            int32_t delta = r.se();
            if (delta < -128 || delta > 127) return r.fail();
            next = (last + delta + 256) % 256;
        }
        if (next != 0) last = next;
    }
}

// Must stop exactly before bitstream_restriction_flag, since the position reached here becomes
// keep_bits and the new restriction is written from that point.
void skip_vui_to_pic_struct(BitReader& r) {
    if (r.bit()) {                         // aspect_ratio_info_present_flag
        if (r.bits(8) == 255) r.bits(32);  // Extended_SAR: sar_width, sar_height
    }
    if (r.bit()) r.bit();  // overscan_info_present_flag, overscan_appropriate_flag
    if (r.bit()) {         // video_signal_type_present_flag
        r.bits(3);
        r.bit();
        if (r.bit()) r.bits(24);  // colour description
    }
    if (r.bit()) {  // chroma_loc_info_present_flag
        r.ue();
        r.ue();
    }
    if (r.bit()) {  // timing_info_present_flag
        r.bits(32);
        r.bits(32);
        r.bit();
    }
    bool nal_hrd = r.bit();
    if (nal_hrd) r.skip_hrd_parameters();
    bool vcl_hrd = r.bit();
    if (vcl_hrd) r.skip_hrd_parameters();
    if (nal_hrd || vcl_hrd) r.bit();  // low_delay_hrd_flag
    r.bit();                          // pic_struct_present_flag
}

// The frames a decoded picture buffer of the level holds at this picture size (the
// MaxDpbMbs column of the standard's level limits), at most 16.
int max_dpb_frames(uint32_t level_idc, bool constraint_set3, uint64_t frame_mbs) {
    uint64_t dpb_mbs;
    switch (level_idc) {
        case 9:
        case 10: dpb_mbs = 396; break;
        case 11: dpb_mbs = constraint_set3 ? 396 : 900; break;  // 1b in the lower profiles
        case 12:
        case 13:
        case 20: dpb_mbs = 2376; break;
        case 21: dpb_mbs = 4752; break;
        case 22:
        case 30: dpb_mbs = 8100; break;
        case 31: dpb_mbs = 18000; break;
        case 32: dpb_mbs = 20480; break;
        case 40:
        case 41: dpb_mbs = 32768; break;
        case 42: dpb_mbs = 34816; break;
        case 50: dpb_mbs = 110400; break;
        case 51:
        case 52: dpb_mbs = 184320; break;
        default: return 16;  // levels 6 and above, and unknown ones
    }
    // A 1280x720 frame has 80 * 45 = 3600 macroblocks, so level 31 gives 18000 / 3600 = 5 frames.
    // The division rounds down, and a frame too large for its level yields 0.
    return int(std::min<uint64_t>(dpb_mbs / std::max<uint64_t>(frame_mbs, 1), 16));
}

// max_num_reorder_frames of an SPS that does not give it, as the standard infers it: 0 for
// the intra profiles, otherwise the whole picture buffer. A stream may reorder that deep
// without saying so.
int inferred_reorder_frames(uint32_t profile_idc, bool constraint_set3, uint32_t level_idc,
                            uint64_t frame_mbs) {
    static constexpr uint32_t kIntraWithSet3[] = {44, 86, 100, 110, 122, 244};
    if (constraint_set3 && std::find(std::begin(kIntraWithSet3), std::end(kIntraWithSet3), profile_idc) !=
                               std::end(kIntraWithSet3)) {
        return 0;
    }
    // constraint_set3 turns level 11 into 1b only for profiles 66, 77 and 88; there a 176x144
    // stream (99 macroblocks) gets 396 / 99 = 4 frames instead of 900 / 99 = 9.
    return max_dpb_frames(level_idc,
                          constraint_set3 && (profile_idc == 66 || profile_idc == 77 || profile_idc == 88),
                          frame_mbs);
}

}  // namespace

// Errors are not returned where they occur: fail() makes every later read yield 0, which also ends
// the loops, and a single check after the last required field decides.
std::optional<SpsLayout> parse_sps_layout(std::span<const uint8_t> rbsp) {
    BitReader r(rbsp);
    SpsLayout layout;
    uint32_t profile_idc = r.bits(8);
    const uint32_t constraints = r.bits(8);
    const uint32_t level_idc = r.bits(8);
    const bool constraint_set3 = (constraints & 0x10) != 0;
    if (r.ue() > 31) r.fail();  // seq_parameter_set_id
    if (has_chroma_fields(profile_idc)) {
        uint32_t chroma_format_idc = r.ue();
        if (chroma_format_idc > 3) r.fail();
        if (chroma_format_idc == 3) r.bit();  // separate_colour_plane_flag
        if (r.ue() > 6) r.fail();             // bit_depth_luma_minus8
        if (r.ue() > 6) r.fail();             // bit_depth_chroma_minus8
        r.bit();                              // qpprime_y_zero_transform_bypass_flag
        if (r.bit()) {                        // seq_scaling_matrix_present_flag
            int lists = chroma_format_idc == 3 ? 12 : 8;
            for (int i = 0; i < lists && r.ok(); ++i) {
                if (r.bit()) skip_scaling_list(r, i < 6 ? 16 : 64);
            }
        }
    }
    if (r.ue() > 12) r.fail();  // log2_max_frame_num_minus4
    uint32_t poc_type = r.ue();
    if (poc_type == 0) {
        if (r.ue() > 12) r.fail();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (poc_type == 1) {
        r.bit();
        r.se();
        r.se();
        uint32_t cycle = r.ue();
        if (cycle > 255) r.fail();
        for (uint32_t i = 0; i < cycle && r.ok(); ++i) r.se();
    } else if (poc_type > 2) {
        r.fail();
    }
    layout.max_num_ref_frames = r.ue();
    if (layout.max_num_ref_frames > 16) r.fail();
    r.bit();                                                 // gaps_in_frame_num_value_allowed_flag
    const uint64_t width_mbs = uint64_t(r.ue()) + 1;         // pic_width_in_mbs_minus1
    const uint64_t height_map_units = uint64_t(r.ue()) + 1;  // pic_height_in_map_units_minus1
    const bool frame_mbs_only = r.bit();
    if (!frame_mbs_only) r.bit();  // mb_adaptive_frame_field_flag
    r.bit();                       // direct_8x8_inference_flag
    if (r.bit()) {                 // frame_cropping_flag
        for (int i = 0; i < 4; ++i) r.ue();
    }
    // Taken before the flag is read: without a VUI the old 0 flag must not be copied, because
    // rewrite_sps_rbsp writes a 1 in its place.
    size_t flag_position = r.position();
    layout.has_vui = r.bit();
    if (!layout.has_vui) {
        layout.keep_bits = flag_position;
    } else {
        skip_vui_to_pic_struct(r);
        layout.keep_bits = r.position();
    }
    if (!r.ok()) return std::nullopt;
    // The old bitstream restriction, which is replaced, only tells its reorder depth; a
    // cut there does not matter.
    if (layout.has_vui && r.bit()) {
        r.bit();
        for (int i = 0; i < 4; ++i) r.ue();
        uint32_t reorder = r.ue();
        // An unreadable or excessive depth leaves reorder_frames at -1, so the inference below
        // supplies it.
        if (r.ok() && reorder <= 16) layout.reorder_frames = int(reorder);
    }
    if (layout.reorder_frames < 0 && poc_type == 2) {
        layout.reorder_frames = 0;  // picture order follows decoding order: nothing to hold back
    } else if (layout.reorder_frames < 0) {
        // When field coding is allowed, a map unit covers two macroblock rows: 120 x 34 units make
        // 120 * 34 * 2 = 8160 macroblocks, a 1920x1088 frame.
        layout.reorder_frames = inferred_reorder_frames(
            profile_idc, constraint_set3, level_idc, width_mbs * height_map_units * (frame_mbs_only ? 1 : 2));
    }
    return layout;
}

// The layout must come from the same rbsp, because keep_bits counts its bits. Whatever follows
// them, an old restriction included, is dropped and written anew.
std::vector<uint8_t> rewrite_sps_rbsp(std::span<const uint8_t> rbsp, const SpsLayout& layout) {
    BitWriter w;
    BitReader r(rbsp);
    for (size_t i = 0; i < layout.keep_bits; ++i) w.bit(r.bit());
    if (!layout.has_vui) {
        w.bit(1);      // vui_parameters_present_flag
        w.bits(0, 8);  // no aspect, overscan, signal, chroma location, timing, HRD, pic_struct
    }
    w.bit(1);                                                    // bitstream_restriction_flag
    w.bit(1);                                                    // motion_vectors_over_pic_boundaries_flag
    w.put_ue(2);                                                 // max_bytes_per_pic_denom
    w.put_ue(1);                                                 // max_bits_per_mb_denom
    w.put_ue(16);                                                // log2_max_mv_length_horizontal
    w.put_ue(16);                                                // log2_max_mv_length_vertical
    w.put_ue(0);                                                 // max_num_reorder_frames
    // The standard wants this to be no smaller than max_num_ref_frames, so the reference count is
    // reused even though no picture waits for output.
    w.put_ue(std::max<uint32_t>(layout.max_num_ref_frames, 1));  // max_dec_frame_buffering
    w.bit(1);                                                    // rbsp_stop_one_bit
    while (w.count() % 8) w.bit(0);
    return std::move(w.bytes());
}

// Drops a 03 that follows two zero bytes: 00 00 03 01 becomes 00 00 01. Otherwise the inserted
// bytes would be parsed as SPS fields.
std::vector<uint8_t> unescape_rbsp(std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(payload.size());
    for (size_t i = 0; i < payload.size(); ++i) {
        size_t n = out.size();
        if (i >= 2 && payload[i] == 0x03 && payload[i - 1] == 0 && payload[i - 2] == 0 && n >= 2 &&
            out[n - 1] == 0 && out[n - 2] == 0) {
            continue;
        }
        out.push_back(payload[i]);
    }
    return out;
}

// The zero count starts over after an inserted 03, so 00 00 00 00 becomes 00 00 03 00 00. The
// rewritten bits can form new start-code patterns, so the old escapes cannot be reused.
std::vector<uint8_t> escape_rbsp(std::span<const uint8_t> rbsp) {
    std::vector<uint8_t> out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 2);
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(0x03);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

int rewrite_sequence_parameter_sets(std::vector<uint8_t>& au) {
    int reorder = -1;
    std::vector<size_t> starts;  // first byte after each 00 00 01
    // i may equal au.size(), so a start code at the very end is recorded too; it still bounds the
    // unit before it, and the size check below skips it.
    for (size_t i = 3; i <= au.size(); ++i) {
        if (au[i - 3] == 0 && au[i - 2] == 0 && au[i - 1] == 1) starts.push_back(i);
    }
    // The units are replaced in one pass into a new vector: replacing each in place would
    // move the whole tail once per SPS. Positions refer to the old bytes throughout.
    std::vector<uint8_t> out;
    size_t copied = 0;  // old bytes up to here are in out
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t p = starts[k];
        if (p >= au.size() || (au[p] & 0x1F) != 7) continue;
        // The unit ends before the three bytes of the next start code; the loop below also takes
        // off zeros, such as the first byte of a four-byte start code. They are not lost, as
        // copying resumes at e.
        size_t e = k + 1 < starts.size() ? starts[k + 1] - 3 : au.size();
        while (e > p && au[e - 1] == 0) --e;
        if (e <= p + 1) continue;
        std::vector<uint8_t> rbsp = unescape_rbsp(std::span(au).subspan(p + 1, e - p - 1));
        std::optional<SpsLayout> layout = parse_sps_layout(rbsp);
        if (!layout) continue;
        reorder = std::max(reorder, layout->reorder_frames);
        if (out.empty()) out.reserve(au.size() + au.size() / 8 + 64);
        out.insert(out.end(), au.begin() + std::ptrdiff_t(copied), au.begin() + std::ptrdiff_t(p + 1));
        std::vector<uint8_t> escaped = escape_rbsp(rewrite_sps_rbsp(rbsp, *layout));
        out.insert(out.end(), escaped.begin(), escaped.end());
        copied = e;
    }
    // copied is 0 only if nothing was rewritten, as a rewritten unit ends beyond its start code;
    // au then stays as it was.
    if (copied == 0) return reorder;
    out.insert(out.end(), au.begin() + std::ptrdiff_t(copied), au.end());
    // Into the record's own vector, which keeps its capacity for the next access unit.
    au.assign(out.begin(), out.end());
    return reorder;
}

int build_access_unit(std::vector<uint8_t>& au, std::span<const uint8_t> bitstream, bool rewrite_sps) {
    au.clear();
    const size_t s = bitstream.size();
    if (s >= 4) {
        const uint8_t* b = bitstream.data();
        bool annex_b =
            (b[0] == 0 && b[1] == 0 && b[2] == 1) || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1);
        if (annex_b) {
            au.insert(au.end(), b, b + s);
        } else {
            // Example: 00 00 00 02 67 42 becomes 00 00 00 01 67 42, and o moves from 0 to 6, where
            // no further prefix fits. Each round starts with o + 4 <= s, so the subtraction in the
            // length check cannot wrap.
            size_t o = 0;
            do {
                uint64_t length =
                    uint64_t(b[o]) << 24 | uint64_t(b[o + 1]) << 16 | uint64_t(b[o + 2]) << 8 | b[o + 3];
                if (length > s - (o + 4)) break;
                au.insert(au.end(), {0x00, 0x00, 0x00, 0x01});
                au.insert(au.end(), b + o + 4, b + o + 4 + length);
                o += 4 + length;
            } while (o + 4 <= s);
        }
    }
    const int declared_reorder = rewrite_sps ? rewrite_sequence_parameter_sets(au) : -1;
    // A delimiter opens a new access unit, so one at the end tells the decoder that the unit
    // before it is complete.
    au.insert(au.end(), std::begin(kDelimiter), std::end(kDelimiter));
    return declared_reorder;
}

}  // namespace tnrx::os
