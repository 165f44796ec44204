// The access unit handed to the decoder: the guest's bitstream as an Annex B byte stream
// (start codes in place of 4-byte length prefixes), every sequence parameter set
// rewritten to declare no picture reordering when one output per frame is wanted, and an
// access unit delimiter at the end. Pure functions on host bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tnrx::os {

// What the SPS rewrite needs of a parsed SPS RBSP.
struct SpsLayout {
    size_t keep_bits = 0;  // bits of the old RBSP copied unchanged
    uint32_t max_num_ref_frames = 0;
    bool has_vui = false;
    // max_num_reorder_frames of the old VUI or, when it gives none, 0 for picture order
    // count type 2 (output in decoding order) and otherwise the value the standard infers
    // from profile, level and picture size: how far the stream may reorder.
    int reorder_frames = -1;
};

// Parses an SPS RBSP (NAL header byte excluded) far enough to find the layout; empty when
// it ends early or a count lies beyond the standard's maximum.
std::optional<SpsLayout> parse_sps_layout(std::span<const uint8_t> rbsp);

// The new RBSP: the kept bits, a VUI header when there was none, the bitstream
// restriction with max_num_reorder_frames 0, the stop bit and alignment.
std::vector<uint8_t> rewrite_sps_rbsp(std::span<const uint8_t> rbsp, const SpsLayout& layout);

// Removes emulation-prevention bytes from a NAL payload; inserts them into an RBSP.
std::vector<uint8_t> unescape_rbsp(std::span<const uint8_t> payload);
std::vector<uint8_t> escape_rbsp(std::span<const uint8_t> rbsp);

// Rewrites every SPS of an Annex B access unit in place; an SPS that does not parse stays.
// Returns the largest reorder depth (SpsLayout::reorder_frames) of the rewritten units, or
// -1 when none was rewritten.
int rewrite_sequence_parameter_sets(std::vector<uint8_t>& au);

// Clears au and fills it from the bitstream (see the file comment). A length prefix
// larger than what remains ends the conversion; fewer than 4 bytes give only the delimiter.
// Returns what rewrite_sequence_parameter_sets returned, or -1 without the rewrite.
int build_access_unit(std::vector<uint8_t>& au, std::span<const uint8_t> bitstream, bool rewrite_sps);

}  // namespace tnrx::os
