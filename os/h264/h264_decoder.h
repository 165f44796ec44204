// The host record of one guest H.264 decoder and the registry of records by the guest
// address of the decoder memory. The registry's mutex guards the map and the records'
// input side; the output side (pending, picture fields) is changed by the one guest thread
// that drives a decoder. Records are shared so that a Close on another thread never frees
// one while a drain still uses it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "os/h264/h264_codec.h"

namespace tnrx::os {

// The time stamp of an input and the guest buffer the game gave for its picture.
struct H264Pending {
    double timestamp = 0;
    uint32_t output_buffer = 0;
};

// The visible part of the decoded picture inside the coded frame.
struct H264Aperture {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct H264Decoder {
    uint32_t output_callback = 0;
    uint32_t user_memory = 0;
    bool output_per_frame = false;
    uint32_t bitstream_address = 0;
    uint32_t bitstream_size = 0;
    double timestamp = 0;
    uint32_t output_record = 0;
    std::unique_ptr<H264Codec> decoder;  // null when none
    bool output_type_set = false;
    uint32_t width = 0, height = 0;
    int32_t stride = 0;
    int pixel_format = -1;  // the decoder's picture format the output was set up for
    H264Aperture aperture;
    bool has_aperture = false;
    bool black = false;
    int64_t input_count = 0;
    std::map<int64_t, H264Pending> pending;  // by input sample time
    std::vector<uint8_t> access_unit;
    uint32_t pictures_out = 0;
};

using H264DecoderRef = std::shared_ptr<H264Decoder>;

std::mutex& h264_mutex();
// Lock h264_mutex around every use of the map.
std::map<uint32_t, H264DecoderRef>& h264_decoders();
// The record under key, or null; call with h264_mutex held.
H264Decoder* find_h264_decoder(uint32_t key);

// Registers the h264 handlers ("h264.H264DEC..."); called once by the start-up.
void register_h264();

}  // namespace tnrx::os
