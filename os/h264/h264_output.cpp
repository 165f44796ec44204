/*
 * Moves decoded pictures from the codec to the guest. h264_drain_output loops on receive,
 * refreshes the size, format and aperture kept in the H264Decoder when a picture differs from
 * them, copies the planes into the buffer of the first pending input and hands that entry to
 * h264_deliver_pictures, which fills a guest record and calls the output function. The record is
 * reused for later pictures, so its contents hold only until the next delivery.
 */
#include "os/h264/h264_output.h"

#include <cstdio>
#include <cstring>

#include "os/common/hle_trivial.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

// Turns edge margins into a rectangle: a 1920 x 1088 picture with a bottom crop of 8 gives 0, 0,
// 1920, 1080.
H264Aperture aperture_of(const H264Codec& c) {
    H264Crop crop = c.crop();
    return {crop.left, crop.top, c.width() - crop.left - crop.right, c.height() - crop.top - crop.bottom};
}

bool output_changed(const H264Decoder& d, const H264Codec& c) {
    H264Aperture a = aperture_of(c);
    return !d.output_type_set || d.width != c.width() || d.height != c.height() ||
           d.pixel_format != c.pixel_format() || !d.has_aperture || a.x != d.aperture.x ||
           a.y != d.aperture.y || a.width != d.aperture.width || a.height != d.aperture.height;
}

// NV12 at the guest pitch: height luma lines, then height / 2 lines of U V pairs.
void copy_picture(uint8_t* mem, uint32_t buffer, const H264Planes& p, uint32_t width, uint32_t height) {
    const uint32_t pitch = h264_guest_pitch(width);
    const uint32_t lines = height + height / 2;
    // The last line needs width bytes, not a full pitch: 1920 x 1080 has 1620 lines at pitch 2048,
    // so 1619 * 2048 + 1920 bytes are checked. The caller skips height 0, which would wrap lines -
    // 1.
    require_guest_range("H264DECExecute picture", buffer, uint64_t(lines - 1) * pitch + width);
    uint8_t* dst = mem + buffer;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(dst + size_t(y) * pitch, p.y + size_t(y) * size_t(p.y_stride), width);
    }
    for (uint32_t y = 0; y < height / 2; ++y) {
        uint8_t* line = dst + size_t(height + y) * pitch;
        const uint8_t* u = p.u + size_t(y) * size_t(p.uv_stride);
        // Without a third plane the chroma is already interleaved, so whole lines are copied.
        if (!p.v) {
            std::memcpy(line, u, width);
            continue;
        }
        const uint8_t* v = p.v + size_t(y) * size_t(p.uv_stride);
        for (uint32_t x = 0; x < width / 2; ++x) {
            line[2 * x] = u[x];
            line[2 * x + 1] = v[x];
        }
    }
}

}  // namespace

bool h264_set_output_type(H264Decoder& d, H264Codec* picture) {
    if (!picture) {
        d.output_type_set = true;
        d.width = d.height = 0;
        d.stride = 0;
        d.pixel_format = -1;
        // With no aperture, output_changed reports true for the next picture, whatever its size.
        d.has_aperture = false;
        return true;
    }
    // Tested before any field is written, so a refusal leaves the previous output settings in
    // place.
    if (!h264_format_deliverable(picture->pixel_format())) return false;
    d.width = picture->width();
    d.height = picture->height();
    d.stride = int32_t(d.width);
    d.pixel_format = picture->pixel_format();
    d.aperture = aperture_of(*picture);
    d.has_aperture = true;
    d.output_type_set = true;
    return true;
}

void h264_drain_output(GuestContext* ctx, uint8_t* mem, H264Decoder& d) {
    const bool trace = hle_state()->trace;
    // Tested again after each delivery, because the output function runs guest code in between.
    while (d.decoder && !d.black) {
        int raw = 0;
        H264Codec::Result r = d.decoder->receive(&raw);
        if (trace && d.input_count <= 4) {
            std::fprintf(stderr, "  h264: ProcessOutput hr %08lX (output type %d, %ux%u)\n",
                         static_cast<unsigned long>(static_cast<uint32_t>(raw)), d.output_type_set ? 1 : 0,
                         d.width, d.height);
        }
        if (r != H264Codec::kOk) return;
        if (output_changed(d, *d.decoder) && !h264_set_output_type(d, d.decoder.get())) {
            d.black = true;
            return;
        }
        if (d.pending.empty()) continue;  // no input waits for this picture
        auto oldest = d.pending.begin();
        const H264Pending entry = oldest->second;
        H264Planes planes;
        // A picture that is not copied is still delivered, with the buffer address from its input.
        if (entry.output_buffer != 0 && d.height != 0 && d.decoder->planes(planes)) {
            copy_picture(mem, entry.output_buffer, planes, d.width, d.height);
        }
        H264Crop crop;
        if (d.has_aperture) {
            // The inverse of aperture_of: height 1088 with an aperture at y 0 and 1080 high gives
            // a bottom crop of 8.
            crop = {d.aperture.y, d.height - (d.aperture.y + d.aperture.height), d.aperture.x,
                    d.width - (d.aperture.x + d.aperture.width)};
        }
        // Erased before the guest call, so that code run by it does not find this input still
        // pending; entry is a copy and outlives the erase.
        d.pending.erase(oldest);
        h264_deliver_pictures(ctx, mem, d, entry, d.width, d.height, crop);
    }
}

void h264_deliver_pictures(GuestContext* ctx, uint8_t* mem, H264Decoder& d, const H264Pending& entry,
                           uint32_t width, uint32_t height, const H264Crop& crop) {
    if (d.output_callback == 0) return;
    if (d.output_record == 0) d.output_record = alloc_hle_object(kH264OutputRecordSize, 16);
    const uint32_t rec = d.output_record;
    // The first 0x14 bytes are all written below; the rest is cleared so that no field of the
    // previous picture remains.
    std::memset(mem + rec + 0x14, 0, kH264OutputRecordSize - 0x14);
    store_u32(mem, rec + 0x10, 100);
    uint64_t stamp;
    // Takes the bits of the timestamp as they are, without converting its value.
    std::memcpy(&stamp, &entry.timestamp, 8);
    tnrx::ops::store_u64_words(mem, rec + 0x18, stamp);
    store_u32(mem, rec + 0x20, width);
    store_u32(mem, rec + 0x24, height);
    store_u32(mem, rec + 0x28, h264_guest_pitch(width));
    const bool cropped = crop.top || crop.bottom || crop.left || crop.right;
    store_u32(mem, rec + 0x2C, cropped ? 1 : 0);
    store_u32(mem, rec + 0x30, crop.top);
    store_u32(mem, rec + 0x34, crop.bottom);
    store_u32(mem, rec + 0x38, crop.left);
    store_u32(mem, rec + 0x3C, crop.right);
    store_u32(mem, rec + 0x54, entry.output_buffer);
    // One picture: the word at 0x04 points to a one-element list at 0x0C, whose entry points to
    // the picture fields from 0x10 on.
    store_u32(mem, rec + 0x00, 1);
    store_u32(mem, rec + 0x04, rec + 0x0C);
    store_u32(mem, rec + 0x08, d.user_memory);
    store_u32(mem, rec + 0x0C, rec + 0x10);
    GuestContext call = *ctx;
    call.r[3] = rec;
    call_guest(&call, mem, d.output_callback);
    ++d.pictures_out;
}

}  // namespace tnrx::os
