// The movie decoder's libraries (libavcodec, libavutil, libswscale), loaded when the
// first decoder is opened instead of at program start: a run that plays no movie pays
// nothing for them or for the codec libraries they pull in. Each entry has the type of
// the declaration in the library's own header, so a call through it is checked as usual.
// Thread-safe.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace tnrx::os {

#define TNRX_H264_LIBRARY_FUNCTIONS(X)       \
    X(avcodec, avcodec_find_decoder_by_name) \
    X(avcodec, avcodec_alloc_context3)       \
    X(avcodec, avcodec_open2)                \
    X(avcodec, avcodec_free_context)         \
    X(avcodec, avcodec_send_packet)          \
    X(avcodec, avcodec_receive_frame)        \
    X(avcodec, avcodec_flush_buffers)        \
    X(avcodec, av_packet_alloc)              \
    X(avcodec, av_packet_free)               \
    X(avcodec, av_packet_unref)              \
    X(avcodec, av_new_packet)                \
    X(avutil, av_frame_alloc)                \
    X(avutil, av_frame_free)                 \
    X(avutil, av_log_set_level)              \
    X(swscale, sws_isSupportedInput)         \
    X(swscale, sws_getCachedContext)         \
    X(swscale, sws_scale)                    \
    X(swscale, sws_freeContext)

struct H264Library {
#define TNRX_H264_LIBRARY_ENTRY(library, name) decltype(&::name) name = nullptr;
    TNRX_H264_LIBRARY_FUNCTIONS(TNRX_H264_LIBRARY_ENTRY)
#undef TNRX_H264_LIBRARY_ENTRY
};

// The file names the loader opens: the major versions of the headers Vanteo was built with.
struct H264LibraryFiles {
    std::string avcodec, avutil, swscale;
};
H264LibraryFiles h264_library_files();
// The files h264_library() opens instead (tests name missing ones); call before the
// first decoder opens.
void set_h264_library_files(const H264LibraryFiles& files);

// Opens the three files and resolves every entry. False when a file cannot be opened or
// lacks an entry; error then holds "cannot load <file>: <reason>". What was opened stays
// open (a failed load is not retried).
bool load_h264_library(const H264LibraryFiles& files, H264Library& out, std::string& error);

// The process's library, loaded on the first call; null when it cannot be loaded, after
// printing "h264: <error>" once on stderr.
const H264Library* h264_library();

}  // namespace tnrx::os
