/*
 * Turns three file names into a table of typed function pointers. h264_library() runs
 * load_h264_library once on the names kept in files_to_load(), which opens each file through
 * open_file and looks up every entry with dlsym. The names are read only during that first call,
 * so set_h264_library_files has no effect on h264_library() afterwards.
 */
#include "os/h264/h264_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace tnrx::os {
namespace {

// Two steps are needed: # does not expand its argument, so TNRX_STR first lets the version macro
// become its number and TNRX_STR2 then quotes it.
#define TNRX_STR2(x) #x
#define TNRX_STR(x) TNRX_STR2(x)

struct Handles {
    void* avcodec = nullptr;
    void* avutil = nullptr;
    void* swscale = nullptr;
};

void* open_file(const std::string& file, std::string& error) {
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        error = "cannot load " + file + ": " + (why ? why : "unknown reason");
    }
    return h;
}

H264LibraryFiles& files_to_load() {
    static H264LibraryFiles files = h264_library_files();
    return files;
}

}  // namespace

void set_h264_library_files(const H264LibraryFiles& files) { files_to_load() = files; }

H264LibraryFiles h264_library_files() {
    return {"libavcodec.so." TNRX_STR(LIBAVCODEC_VERSION_MAJOR),
            "libavutil.so." TNRX_STR(LIBAVUTIL_VERSION_MAJOR),
            "libswscale.so." TNRX_STR(LIBSWSCALE_VERSION_MAJOR)};
}

bool load_h264_library(const H264LibraryFiles& files, H264Library& out, std::string& error) {
    Handles h;
    // libavutil first: the other two depend on it.
    if (!(h.avutil = open_file(files.avutil, error))) return false;
    if (!(h.avcodec = open_file(files.avcodec, error))) return false;
    if (!(h.swscale = open_file(files.swscale, error))) return false;
    // Entries are gathered in a local, so out stays unchanged when a lookup fails midway.
    H264Library lib;
#define TNRX_H264_LIBRARY_RESOLVE(library, name)                              \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(h.library, #name)); \
    if (!lib.name) {                                                          \
        error = "cannot load " + files.library + ": it has no " #name;        \
        return false;                                                         \
    }
    TNRX_H264_LIBRARY_FUNCTIONS(TNRX_H264_LIBRARY_RESOLVE)
#undef TNRX_H264_LIBRARY_RESOLVE
    out = lib;
    return true;
}

const H264Library* h264_library() {
    // The static is initialised once even when several threads arrive together; a null result is
    // kept as well.
    static const H264Library* loaded = []() -> const H264Library* {
        static H264Library lib;
        std::string error;
        if (load_h264_library(files_to_load(), lib, error)) return &lib;
        std::fprintf(stderr, "h264: %s\n", error.c_str());
        return nullptr;
    }();
    return loaded;
}

}  // namespace tnrx::os
