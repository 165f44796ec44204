#include "gfx/renderer/shaders/shader_file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tnrx::gfx {

CacheFileRead read_cache_file(const std::filesystem::path& path, std::vector<uint8_t>& out,
                              std::string* why) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return CacheFileRead::kMissing;
        *why = "cannot open " + path.filename().string() + ": " + std::strerror(error);
        return CacheFileRead::kFailed;
    }
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            *why = "cannot read " + path.filename().string() + ": " + std::strerror(error);
            out.clear();
            ::close(fd);
            return CacheFileRead::kFailed;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    ::close(fd);
    return CacheFileRead::kRead;
}

}  // namespace tnrx::gfx
