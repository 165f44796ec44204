/*
 * Wraps one libavcodec H.264 decoder and maps its return codes to the Result values. open()
 * prepares the context, send() submits a copy of one access unit, and receive() fills frame_,
 * which the size, format, crop and plane accessors then read. They therefore describe the picture
 * of the last receive(), and pointers from planes() must not be used after the next one. planes()
 * passes 8-bit 4:2:0 pictures through without copying and converts others into converted_.
 */
#include "os/h264/h264_codec.h"

#include <cstring>
#include <string>

#include "os/h264/h264_library.h"

namespace tnrx::os {
namespace {

std::string& codec_name() {
    static std::string name = "h264";
    return name;
}

bool is_planar_420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

void set_h264_codec_name(const char* name) { codec_name() = name; }

// Matches what planes() can do: the 4:2:0 layouts need no library, others must be readable by
// swscale. The sign check keeps out AV_PIX_FMT_NONE, which is -1.
bool h264_format_deliverable(int pixel_format) {
    if (is_planar_420(pixel_format) || pixel_format == AV_PIX_FMT_NV12) return true;
    const H264Library* lib = h264_library();
    return lib && pixel_format >= 0 && lib->sws_isSupportedInput(AVPixelFormat(pixel_format)) > 0;
}

std::unique_ptr<H264Codec> H264Codec::open() {
    const H264Library* lib = h264_library();
    if (!lib) return nullptr;
    const AVCodec* codec = lib->avcodec_find_decoder_by_name(codec_name().c_str());
    if (!codec || codec->id != AV_CODEC_ID_H264) return nullptr;
    // Owned from here on, so the early returns below free what was allocated; the calls in the
    // destructor accept null pointers.
    std::unique_ptr<H264Codec> c(new H264Codec(*lib));
    c->context_ = lib->avcodec_alloc_context3(codec);
    c->packet_ = lib->av_packet_alloc();
    c->frame_ = lib->av_frame_alloc();
    if (!c->context_ || !c->packet_ || !c->frame_) return nullptr;
    // Corrupt input is expected from a game's movies and handled by the caller; the
    // library's own per-slice complaints would flood stderr.
    lib->av_log_set_level(AV_LOG_FATAL);
    // Set before avcodec_open2, which sets up the threading; with frame threads, pictures would
    // come out several inputs late.
    c->context_->thread_count = 1;
    c->context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    c->context_->apply_cropping = 0;
    if (lib->avcodec_open2(c->context_, codec, nullptr) < 0) return nullptr;
    return c;
}

H264Codec::~H264Codec() {
    lib_.sws_freeContext(scaler_);
    lib_.av_frame_free(&frame_);
    lib_.av_packet_free(&packet_);
    lib_.avcodec_free_context(&context_);
}

H264Codec::Result H264Codec::send(const uint8_t* data, size_t size, int64_t pts, int* raw_result) {
    lib_.av_packet_unref(packet_);
    // av_new_packet allocates the padding that libavcodec needs past the data. It also resets the
    // packet's fields, so the time stamps are set after it.
    int r = lib_.av_new_packet(packet_, int(size));
    if (r >= 0) {
        if (size) std::memcpy(packet_->data, data, size);
        packet_->pts = pts;
        packet_->dts = pts;
        r = lib_.avcodec_send_packet(context_, packet_);
    }
    if (raw_result) *raw_result = r;
    if (r == AVERROR(EAGAIN)) return kAgain;
    return r < 0 ? kError : kOk;
}

void H264Codec::end_of_stream() { lib_.avcodec_send_packet(context_, nullptr); }

H264Codec::Result H264Codec::receive(int* raw_result) {
    int r = lib_.avcodec_receive_frame(context_, frame_);
    if (raw_result) *raw_result = r;
    if (r == 0) return kOk;
    if (r == AVERROR(EAGAIN)) return kAgain;
    if (r == AVERROR_EOF) return kEnd;
    return kError;
}

void H264Codec::flush() { lib_.avcodec_flush_buffers(context_); }

// Only raises the depth: with 2 in force, a call with 1, or with -1 when no SPS was rewritten,
// changes nothing.
void H264Codec::hold_for_reordering(int frames) {
    if (frames > context_->has_b_frames) context_->has_b_frames = frames;
}

uint32_t H264Codec::width() const { return uint32_t(frame_->width); }
uint32_t H264Codec::height() const { return uint32_t(frame_->height); }
int H264Codec::pixel_format() const { return frame_->format; }

H264Crop H264Codec::crop() const {
    return {uint32_t(frame_->crop_top), uint32_t(frame_->crop_bottom), uint32_t(frame_->crop_left),
            uint32_t(frame_->crop_right)};
}

bool H264Codec::planes(H264Planes& out) {
    const int format = frame_->format;
    if (is_planar_420(format)) {
        out = {frame_->data[0], frame_->data[1], frame_->data[2], frame_->linesize[0], frame_->linesize[1]};
        return true;
    }
    if (format == AV_PIX_FMT_NV12) {
        out = {frame_->data[0], frame_->data[1], nullptr, frame_->linesize[0], frame_->linesize[1]};
        return true;
    }
    // Other depths and chroma layouts (high profiles): convert to NV12 at the coded size.
    const int w = frame_->width, h = frame_->height;
    if (w <= 0 || h <= 0) return false;
    // The cached context is reused while size and format stay the same and replaced otherwise, so
    // the result must be stored back.
    scaler_ = lib_.sws_getCachedContext(scaler_, w, h, AVPixelFormat(format), w, h, AV_PIX_FMT_NV12,
                                        SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    // Rounds up to a multiple of 32: 1920 stays 1920, 1921 becomes 1952. An interleaved chroma row
    // takes as many bytes as a luma row, and an odd height gets one more chroma row.
    const int stride = (w + 31) & ~31;
    converted_.resize(size_t(stride) * size_t(h) + size_t(stride) * size_t((h + 1) / 2));
    uint8_t* dst[4] = {converted_.data(), converted_.data() + size_t(stride) * size_t(h), nullptr, nullptr};
    int dst_stride[4] = {stride, stride, 0, 0};
    if (lib_.sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, dst, dst_stride) <= 0) return false;
    out = {dst[0], dst[1], nullptr, stride, stride};
    return true;
}

}  // namespace tnrx::os
