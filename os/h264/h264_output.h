// Picture delivery: takes finished pictures out of a decoder record's codec, copies each
// as NV12 into the guest buffer given for its input, fills the decoder's 136-byte guest
// output record and calls the game's output function on a copy of the caller's context.
// Runs on the guest thread inside H264DECExecute or H264DECEnd, without h264_mutex.
#pragma once

#include <cstdint>

#include "os/h264/h264_decoder.h"
#include "runtime/guest_context.h"

namespace tnrx::os {

inline constexpr uint32_t kH264OutputRecordSize = 136;

// Sets the record's output fields (size, stride, aperture, format) from the codec's last
// picture; with picture null (at open, before any picture) only marks the NV12 output as
// chosen with a size of 0 x 0. False when the picture's format cannot be given as NV12.
bool h264_set_output_type(H264Decoder& d, H264Codec* picture);

// Delivers every picture the codec has ready, each paired with the oldest pending input;
// a picture with no pending input is dropped. A new size or format sets the output again;
// when that fails the record turns black and the drain stops.
void h264_drain_output(GuestContext* ctx, uint8_t* mem, H264Decoder& d);

// Fills the output record (allocated at the first picture) and calls the output function
// with r3 = the record; nothing happens without an output function.
void h264_deliver_pictures(GuestContext* ctx, uint8_t* mem, H264Decoder& d, const H264Pending& entry,
                           uint32_t width, uint32_t height, const H264Crop& crop);

// Pitch of a picture in the guest buffer: the width rounded up to a multiple of 256.
inline uint32_t h264_guest_pitch(uint32_t width) { return (width + 255) & ~255u; }

}  // namespace tnrx::os
