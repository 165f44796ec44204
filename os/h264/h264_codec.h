// libavcodec's H.264 decoder behind the h264 handlers: one decoding thread, low delay,
// pictures uncropped (the crop is reported, as the guest's output record wants it). The
// libraries are loaded by the first open() (h264_library.h).
// Pictures come out through receive(); end_of_stream() drains for good until flush().
// Not thread-safe: one caller at a time per codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace tnrx::os {

struct H264Library;

// The planes of a decoded picture as 8-bit 4:2:0: luma, then chroma either interleaved
// (u holds U V pairs, v is null) or as two planes.
struct H264Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int y_stride = 0;
    int uv_stride = 0;
};

struct H264Crop {
    uint32_t top = 0, bottom = 0, left = 0, right = 0;
};

class H264Codec {
public:
    enum Result { kOk = 0, kAgain = 1, kEnd = 2, kError = 3 };

    // Null when the libraries cannot be loaded, libavcodec has no decoder under the
    // configured name or it will not open.
    static std::unique_ptr<H264Codec> open();
    ~H264Codec();
    H264Codec(const H264Codec&) = delete;
    H264Codec& operator=(const H264Codec&) = delete;

    // One access unit with its time stamp; kAgain when pictures must be taken out first.
    // The bytes are copied. raw_result is libavcodec's own code (for trace lines).
    Result send(const uint8_t* data, size_t size, int64_t pts, int* raw_result = nullptr);
    // Enters drain mode: receive() then yields every held picture and kEnd.
    void end_of_stream();
    // The next finished picture into frame(); kAgain when none is ready.
    Result receive(int* raw_result = nullptr);
    // Drops held pictures and leaves drain mode.
    void flush();
    // Holds back up to frames pictures for reordering (never fewer than before): the
    // depth a stream declared, or may use without declaring, before its SPS was rewritten
    // to declare none; without it the library drops the pictures that come out of order.
    void hold_for_reordering(int frames);

    // The last received picture: coded size, format and crop.
    uint32_t width() const;
    uint32_t height() const;
    int pixel_format() const;
    H264Crop crop() const;
    // 8-bit 4:2:0 planes of the last picture, converted when the decoder's format is
    // another one; false when it cannot be converted.
    bool planes(H264Planes& out);

private:
    explicit H264Codec(const H264Library& lib) : lib_(lib) {}

    const H264Library& lib_;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> converted_;
};

// True when pictures of this libavcodec pixel format can be delivered as NV12.
bool h264_format_deliverable(int pixel_format);

// The libavcodec decoder the next open() uses ("h264" unless changed); a name without a
// decoder makes open() fail, as on a system without one. Call before the game runs.
void set_h264_codec_name(const char* name);

}  // namespace tnrx::os
